-- Captions of the movement list and the goods list.
USE verezover;
INSERT INTO tb_lang (id, eng, chs, cht, formname, ctrlname) VALUES
(1500, 'Stock Movement Query', '库存明细查询', '庫存明細查詢', 'FrmPtSchListMH', 'FrmPtSchListMH'),
(1501, 'Criteria', '查询条件', '查詢條件', 'FrmPtSchListMH', 'SSTab1_0'),
(1502, 'Result', '查询结果', '查詢結果', 'FrmPtSchListMH', 'SSTab1_1'),
(1503, 'Search', '查询', '查詢', 'FrmPtSchListMH', 'cmdSch'),
(1504, 'To Excel', '转Excel', '轉Excel', 'FrmPtSchListMH', 'cmdExl'),
(1505, 'Report', '报表', '報表', 'FrmPtSchListMH', 'cmdDrjc'),
(1506, 'Cancel', '取消', '取消', 'FrmPtSchListMH', 'cmdCancel'),
(1507, 'Stock-in', '入库', '入庫', 'FrmPtSchListMH', 'Option1_0'),
(1508, 'Stock-out', '出库', '出庫', 'FrmPtSchListMH', 'Option1_1'),
(1509, 'Return', '退库', '退庫', 'FrmPtSchListMH', 'Option1_2'),
(1510, 'Adjustment', '调整', '調整', 'FrmPtSchListMH', 'Option1_3'),
(1511, 'All', '全部', '全部', 'FrmPtSchListMH', 'Option1_4'),
(1512, '~', '~', '~', 'FrmPtSchListMH', 'lblAnd'),
(1600, 'Goods Query', '物品资料查询', '物品資料查詢', 'FrmSchInfoINa', 'FrmSchInfoINa'),
(1601, 'Criteria', '查询条件', '查詢條件', 'FrmSchInfoINa', 'SSTab1_0'),
(1602, 'Result', '查询结果', '查詢結果', 'FrmSchInfoINa', 'SSTab1_1'),
(1603, 'Search', '查询', '查詢', 'FrmSchInfoINa', 'cmdSch'),
(1604, 'To Excel', '转Excel', '轉Excel', 'FrmSchInfoINa', 'cmdExl'),
(1605, 'Report', '报表', '報表', 'FrmSchInfoINa', 'cmdDrjc'),
(1606, 'Cancel', '取消', '取消', 'FrmSchInfoINa', 'cmdCancel'),
(1607, '~', '~', '~', 'FrmSchInfoINa', 'lblAnd');
