-- Caption rows of the exchange-rate window.
USE verezover;
INSERT INTO tb_lang (id, eng, chs, cht, formname, ctrlname) VALUES
(1900, 'Exchange rates', '汇率设置', '匯率設置', 'FrmSettingRate', 'FrmSettingRate'),
(1901, 'Current rate', '当前汇率', '當前匯率', 'FrmSettingRate', 'Label1'),
(1902, 'New', '新增', '新增', 'FrmSettingRate', 'cmdAddnew'),
(1903, 'Edit', '修改', '修改', 'FrmSettingRate', 'cmdEdit');
