-- The record of the steps a database has had. A database made before it
-- records none and may be in any layout the schema had until then, so steps
-- 0002 to 0005 leave alone what such a database holds already; the steps
-- after them meet a known layout and need no such care.
CREATE TABLE tb_schema_step (
  step    INT          NOT NULL,
  name    VARCHAR(100) NOT NULL,
  applied DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (step)
) ENGINE=InnoDB;
