-- A rate change revalues its currency's rows through this key, locking only
-- those. An unrecorded database may have it (see 0001).
ALTER TABLE tb_store ADD KEY IF NOT EXISTS ix_store_ori_bz (ori_bz);
