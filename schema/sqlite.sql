-- Shared tables of a new office database and the reference rows it starts with.
-- Programs read most of these tables with SELECT * and take columns by position,
-- so the column order below must not change. New columns go at the end.
-- Ids are AUTOINCREMENT so that a deleted row's id is never handed to a new row
-- that old inquiries would then silently point at.
-- Keep semicolons out of comments and values: the script may be split on them.

CREATE TABLE settings (
  name  TEXT NOT NULL UNIQUE,
  value TEXT
);

CREATE TABLE v_user (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  user_name  TEXT,
  password   TEXT DEFAULT '',
  access     INTEGER DEFAULT 0,
  department TEXT DEFAULT '',
  position   TEXT DEFAULT '',
  phone      TEXT DEFAULT '',
  hidden     INTEGER DEFAULT 0
);

CREATE TABLE v_topic (
  id              INTEGER PRIMARY KEY AUTOINCREMENT,
  topic_name      TEXT,
  default_content TEXT DEFAULT ''
);

CREATE TABLE v_status (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  status_name TEXT,
  legal       INTEGER DEFAULT 0
);

CREATE TABLE v_source (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  source_name TEXT
);

CREATE TABLE v_result (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  result_name TEXT
);

CREATE TABLE v_sentby (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  sentby_name TEXT
);

-- Kind ids are handled as 8-bit values, so keep them within 1-255.
CREATE TABLE v_inqtype (
  id             INTEGER PRIMARY KEY AUTOINCREMENT,
  name           TEXT,
  due_default    INTEGER DEFAULT 30,
  suffix         TEXT DEFAULT '',
  based_on       INTEGER DEFAULT 2,
  topic_default  INTEGER DEFAULT 0,
  prefix         TEXT DEFAULT '',
  note           TEXT DEFAULT '',
  own_numeration INTEGER DEFAULT 0,
  due_warn       INTEGER DEFAULT 5,
  num_editable   INTEGER DEFAULT 0
);

CREATE TABLE organisations (
  id      INTEGER PRIMARY KEY AUTOINCREMENT,
  name    TEXT,
  address TEXT DEFAULT '',
  status  INTEGER DEFAULT 0,
  count   INTEGER DEFAULT 0,
  contact TEXT DEFAULT ''
);

-- topic_id / result_id 0 mean "any topic" / "any result".
CREATE TABLE templates (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  template_name TEXT,
  topic_id      INTEGER DEFAULT 0,
  result_id     INTEGER DEFAULT 0,
  template      BLOB
);

CREATE TABLE a_templates (
  id       INTEGER PRIMARY KEY AUTOINCREMENT,
  name     TEXT,
  topic_id INTEGER DEFAULT 0,
  template BLOB
);

-- Names the declension rules get wrong, as typed, with their forms (cases 2..6) and the
-- dative with initials for "Адресат". Empty forms fall back to the rules.
CREATE TABLE name_exceptions (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  full_name     TEXT NOT NULL UNIQUE,
  genitive      TEXT DEFAULT '',
  dative        TEXT DEFAULT '',
  accusative    TEXT DEFAULT '',
  instrumental  TEXT DEFAULT '',
  prepositional TEXT DEFAULT '',
  addressee     TEXT DEFAULT ''
);

-- Departures from the production calendar's rules: decreed transfers and working
-- Saturdays. Weekends and the federal holidays are computed, never stored here.
CREATE TABLE calendar_days (
  day     TEXT PRIMARY KEY,
  working INTEGER NOT NULL,
  note    TEXT DEFAULT ''
);

-- Every extension of an inquiry's term: due_date itself holds the extended date, this keeps
-- what it was, why, who and when. Ids restart in every year's tables, hence the year.
CREATE TABLE due_extensions (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  year          INTEGER NOT NULL,
  inquiry_id    INTEGER NOT NULL,
  original_date TEXT,
  new_date      TEXT NOT NULL,
  reason        TEXT NOT NULL,
  user_id       INTEGER,
  user_name     TEXT,
  created_at    TEXT NOT NULL
);
CREATE INDEX ix_due_extensions_inq ON due_extensions (year, inquiry_id);

-- The price list: services, their prices from a day on (kopecks), the services rendered on
-- each inquiry with the price of their day, and the payments received. Ids restart in every
-- year's tables, hence the year.
CREATE TABLE services (
  id           INTEGER PRIMARY KEY AUTOINCREMENT,
  service_name TEXT NOT NULL UNIQUE,
  unit         TEXT NOT NULL DEFAULT '',
  inquiry_type INTEGER DEFAULT 0,
  topic_id     INTEGER DEFAULT 0,
  hidden       INTEGER DEFAULT 0
);
CREATE TABLE service_prices (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  service_id INTEGER NOT NULL,
  valid_from TEXT NOT NULL,
  price      INTEGER NOT NULL
);
CREATE INDEX ix_service_prices ON service_prices (service_id, valid_from);
CREATE TABLE inquiry_services (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  year       INTEGER NOT NULL,
  inquiry_id INTEGER NOT NULL,
  service_id INTEGER NOT NULL,
  quantity   INTEGER NOT NULL,
  price      INTEGER NOT NULL
);
CREATE INDEX ix_inquiry_services ON inquiry_services (year, inquiry_id);
CREATE TABLE payments (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  year       INTEGER NOT NULL,
  inquiry_id INTEGER NOT NULL,
  paid_on    TEXT NOT NULL,
  amount     INTEGER NOT NULL,
  doc_number TEXT DEFAULT '',
  user_id    INTEGER,
  user_name  TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX ix_payments ON payments (year, inquiry_id);

-- The schema version that start-up migrations are counted from.
PRAGMA user_version = 2;

-- The settings dialog only updates these rows, so all four must be here.
INSERT INTO settings (name, value) VALUES ('establishment', 'Государственный архив');
INSERT INTO settings (name, value) VALUES ('director_name', '');
INSERT INTO settings (name, value) VALUES ('director_pos', 'Директор');
INSERT INTO settings (name, value) VALUES ('auto_login', '0');

-- User 1 is the administrator that cannot be deleted. An empty password, not NULL,
-- so that signing in with an empty field matches.
INSERT INTO v_user (id, user_name, password, access, department, position, phone, hidden)
  VALUES (1, 'Администратор', '', 4, '', '', '', 0);

INSERT INTO v_topic (id, topic_name, default_content) VALUES (1, 'Подтверждение трудового стажа', 'Прошу выдать архивную справку о подтверждении трудового стажа за период работы с ... по ... в ...');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (2, 'Подтверждение заработной платы', 'Прошу выдать архивную справку о заработной плате за период с ... по ... в ...');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (3, 'Образование', 'Прошу подтвердить факт обучения в ... в период с ... по ...');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (4, 'Награждения', 'Прошу подтвердить факт награждения ...');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (5, 'Земельные вопросы', '');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (6, 'Имущественные вопросы', '');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (7, 'Генеалогия', 'Прошу предоставить сведения о рождении, браке, смерти ...');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (8, 'Репрессии и реабилитация', '');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (9, 'Военная служба', '');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (10, 'Биографические сведения', '');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (11, 'Административно-территориальное деление', '');
INSERT INTO v_topic (id, topic_name, default_content) VALUES (12, 'Прочие', '');

-- Status 1 is what a new inquiry starts with, so it is a natural person.
INSERT INTO v_status (id, status_name, legal) VALUES (1, 'Гражданин', 0);
INSERT INTO v_status (id, status_name, legal) VALUES (2, 'Юридическое лицо', 1);
INSERT INTO v_status (id, status_name, legal) VALUES (3, 'Орган государственной власти', 1);
INSERT INTO v_status (id, status_name, legal) VALUES (4, 'Орган местного самоуправления', 1);
INSERT INTO v_status (id, status_name, legal) VALUES (5, 'Суд', 1);
INSERT INTO v_status (id, status_name, legal) VALUES (6, 'Правоохранительные органы', 1);
INSERT INTO v_status (id, status_name, legal) VALUES (7, 'Представитель по доверенности', 0);

-- 1-4 are the report categories, 5 and 8 are written by web registration.
INSERT INTO v_source (id, source_name) VALUES (1, 'Местные');
INSERT INTO v_source (id, source_name) VALUES (2, 'Областные');
INSERT INTO v_source (id, source_name) VALUES (3, 'Президентские');
INSERT INTO v_source (id, source_name) VALUES (4, 'Правительственные');
INSERT INTO v_source (id, source_name) VALUES (5, 'Интернет-приёмная (сайт)');
INSERT INTO v_source (id, source_name) VALUES (6, 'Электронная почта');
INSERT INTO v_source (id, source_name) VALUES (7, 'Прочие');
INSERT INTO v_source (id, source_name) VALUES (8, 'Межведомственный обмен (СМЭВ)');

-- The reports group by these ids: 1-5 and 8 count as executed, 6 and 7 do not.
INSERT INTO v_result (id, result_name) VALUES (1, 'Положительный');
INSERT INTO v_result (id, result_name) VALUES (2, 'Отрицательный');
INSERT INTO v_result (id, result_name) VALUES (3, 'Промежуточный');
INSERT INTO v_result (id, result_name) VALUES (4, 'Нет документов');
INSERT INTO v_result (id, result_name) VALUES (5, 'Уточнение запроса');
INSERT INTO v_result (id, result_name) VALUES (6, 'Консультация');
INSERT INTO v_result (id, result_name) VALUES (7, 'Отказ');
INSERT INTO v_result (id, result_name) VALUES (8, 'Пересылка по принадлежности');

-- Same keys as the inquiry card's "Ответ дан" choice.
INSERT INTO v_sentby (id, sentby_name) VALUES (1, 'Устно');
INSERT INTO v_sentby (id, sentby_name) VALUES (2, 'Письменно (почтой)');
INSERT INTO v_sentby (id, sentby_name) VALUES (3, 'Электронной почтой');
INSERT INTO v_sentby (id, sentby_name) VALUES (4, 'Оба способа');

-- The kind with the highest id gives the start-up term, so keep it an ordinary one.
INSERT INTO v_inqtype (id, name, due_default, suffix, based_on, topic_default, prefix, note, own_numeration, due_warn, num_editable)
  VALUES (1, 'Социально-правовые', 30, '', 1, 1, 'С', 'Стаж, заработная плата, награждения', 0, 5, 0);
INSERT INTO v_inqtype (id, name, due_default, suffix, based_on, topic_default, prefix, note, own_numeration, due_warn, num_editable)
  VALUES (2, 'Тематические', 30, '', 2, 0, 'Т', '', 0, 5, 0);
INSERT INTO v_inqtype (id, name, due_default, suffix, based_on, topic_default, prefix, note, own_numeration, due_warn, num_editable)
  VALUES (3, 'Генеалогические', 30, '', 1, 7, 'Г', '', 1, 5, 0);
INSERT INTO v_inqtype (id, name, due_default, suffix, based_on, topic_default, prefix, note, own_numeration, due_warn, num_editable)
  VALUES (4, 'Обращения граждан', 30, '', 2, 0, 'О', 'Номер можно ввести вручную', 1, 5, 1);
