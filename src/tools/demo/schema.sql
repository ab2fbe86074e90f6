-- A small Marvolt database for the demo: the two tables the loader writes itself and the tables
-- that the demo load's SQL blocks fill.
CREATE TABLE fund_look_up (
  id INTEGER PRIMARY KEY,
  fund_number INTEGER NOT NULL UNIQUE,
  fund_name TEXT NOT NULL,
  line TEXT NOT NULL,
  p_schedule TEXT,
  company TEXT
);

CREATE TABLE share_price (
  id INTEGER PRIMARY KEY,
  date TEXT NOT NULL,
  share_price REAL NOT NULL,
  fund_number INTEGER NOT NULL
);
CREATE INDEX share_price_fund_date ON share_price (fund_number, date);
CREATE INDEX share_price_date ON share_price (date);

CREATE TABLE adv_personal (adv_id INTEGER PRIMARY KEY, full_name TEXT, phone TEXT, email TEXT, city TEXT);
CREATE TABLE adv_career (adv_id INTEGER, level TEXT, since TEXT, PRIMARY KEY (adv_id, level));
CREATE TABLE treeview (adv_id INTEGER PRIMARY KEY, parent_id INTEGER, depth INTEGER);
CREATE TABLE adv_comm_details (adv_id INTEGER, period TEXT, amount REAL, PRIMARY KEY (adv_id, period));
CREATE TABLE adv_money (adv_id INTEGER PRIMARY KEY, reserve REAL, currency TEXT);
CREATE TABLE prod_sell (adv_id INTEGER, client_id INTEGER, service TEXT, PRIMARY KEY (adv_id, client_id, service));
CREATE TABLE asset_alloc (client_id INTEGER, fund_number INTEGER, share_pct REAL, PRIMARY KEY (client_id, fund_number));
CREATE TABLE dop_invest (account_id INTEGER PRIMARY KEY, client_id INTEGER, client_name TEXT, opened TEXT);
CREATE TABLE history_invest (account_id INTEGER, date TEXT, operation TEXT, amount REAL);
CREATE TABLE inherit_invest (account_id INTEGER, heir_name TEXT, share_pct REAL);
CREATE TABLE rating (adv_id INTEGER PRIMARY KEY, rank INTEGER, score REAL);

INSERT INTO fund_look_up (fund_number, fund_name, line, p_schedule, company) VALUES
  (34, 'Облигации Стабильный', 'Консервативная', 'yearly', 'N/A'),
  (35, 'Смешанный Баланс', 'Умеренная', 'yearly', 'N/A');
-- Two old prices: the one dated in the load's span is replaced by the load.
INSERT INTO share_price (date, share_price, fund_number) VALUES
  (date('now', '-60 days') || ' 00:00:00', 11.98, 34),
  (date('now', '-5 days') || ' 00:00:00', 99.99, 34);
INSERT INTO adv_personal VALUES (1, 'Иванова Анна Сергеевна', '+7 495 000-00-01', 'a.ivanova@example.ru', 'Москва');
