-- Installation data of a new installation (the first administrator is added
-- by the setup step with a password hash, never here).
USE verezover;
INSERT INTO tb_role (role_id, chgErrDays) VALUES (1, 0), (2, 0), (3, 3), (4, 0);
INSERT INTO tb_exchg (id, cur_name, rate, adj_date, islocal, isvalid, users)
  VALUES (1, '人民币', 1, NOW(), 'Y', 'Y', 'admin');
