CREATE TABLE inquiries0000 (
  id                INTEGER PRIMARY KEY AUTOINCREMENT,
  reg_id            INTEGER,
  reg_date          TEXT,
  inquiry_type      INTEGER,
  source_id         INTEGER,
  subject           TEXT,
  birth_year        TEXT,
  topic_id          INTEGER,
  content           TEXT,
  declarant         TEXT,
  declarant_contact TEXT,
  status_id         INTEGER DEFAULT 1,
  out_num           TEXT,
  out_date          TEXT,
  address           TEXT,
  phone             TEXT,
  due_days          INTEGER DEFAULT 0,
  control           INTEGER DEFAULT 0,
  prepaid           REAL DEFAULT 0,
  result_id         INTEGER DEFAULT 0,
  result_date       TEXT,
  user_id           INTEGER,
  sentby_id         INTEGER DEFAULT 0,
  sent_num          TEXT,
  notes_exec        TEXT,
  notes             TEXT,
  docs_count        INTEGER DEFAULT 0,
  used_count        INTEGER DEFAULT 0,
  registar_id       INTEGER,
  count             INTEGER,
  notified          INTEGER DEFAULT 0,
  template_id       INTEGER,
  copies_count      INTEGER DEFAULT 0,
  lists_count       INTEGER DEFAULT 0,
  price             REAL DEFAULT 0,
  due_date          TEXT,
  web_id            INTEGER DEFAULT 0
);
-- Only lines 1, 42, 55 and 68 are rewritten per year (with the table names),
-- so every head must stay on its line. Columns are read by position.
CREATE TABLE documents0000 (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  doc_num    TEXT,
  doc_title  TEXT,
  doc_ext    TEXT,
  case_num   TEXT,
  sheets     TEXT,
  inquiry_id INTEGER,
  user_id    INTEGER,
  fund_num   TEXT,
  opis       TEXT
);
-- Dates are TEXT yyyy-mm-dd with no time part: statements compare them as text.
CREATE TABLE orders0000 (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  exec_id    INTEGER,
  inquiry_id INTEGER,
  user_id    INTEGER,
  start_date TEXT,
  work_desc  TEXT,
  end_date   TEXT
);




CREATE TABLE executives0000 (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  inquiry_id INTEGER,
  user_id    INTEGER,
  start_date TEXT,
  end_date   TEXT
);

-- No indexes here: a statement after a table would still name the 0000
-- tables, since only the four head lines change per year. The program
-- creates the year indexes itself once the tables exist.
