-- The Marvolt database as the loader meets it: the two tables the loader writes itself and the
-- tables that the SQL blocks fill. The demo, the benchmarks and the tests all start from this one
-- file; what they need beyond it (rows, a table of their own) they add after it. Prices and fund
-- numbers may be NULL: the gap filling must cope with such rows in a real database.
CREATE TABLE fund_look_up (
  id INTEGER PRIMARY KEY,
  fund_number INTEGER NOT NULL UNIQUE,
  fund_name TEXT,
  line TEXT,
  p_schedule TEXT,
  company TEXT
);

CREATE TABLE share_price (
  id INTEGER PRIMARY KEY,
  date TEXT,
  share_price REAL,
  fund_number INTEGER
);
CREATE INDEX share_price_fund_date ON share_price (fund_number, date);
CREATE INDEX share_price_date ON share_price (date);

CREATE TABLE adv_personal (adv_id INTEGER PRIMARY KEY, full_name TEXT, phone TEXT, email TEXT, city TEXT);
CREATE TABLE adv_career (adv_id INTEGER, level TEXT, since TEXT, PRIMARY KEY (adv_id, level));
CREATE TABLE treeview (adv_id INTEGER PRIMARY KEY, parent_id INTEGER, depth INTEGER);
CREATE INDEX treeview_parent ON treeview (parent_id);
CREATE TABLE adv_comm_details (adv_id INTEGER, period TEXT, amount REAL, PRIMARY KEY (adv_id, period));
CREATE TABLE adv_money (adv_id INTEGER PRIMARY KEY, reserve REAL, currency TEXT);
CREATE TABLE prod_sell (adv_id INTEGER, client_id INTEGER, service TEXT, PRIMARY KEY (adv_id, client_id, service));
CREATE INDEX prod_sell_client ON prod_sell (client_id);
CREATE TABLE asset_alloc (client_id INTEGER, fund_number INTEGER, share_pct REAL, PRIMARY KEY (client_id, fund_number));
CREATE INDEX asset_alloc_fund ON asset_alloc (fund_number);
CREATE TABLE dop_invest (account_id INTEGER PRIMARY KEY, client_id INTEGER, client_name TEXT, opened TEXT);
CREATE INDEX dop_invest_client ON dop_invest (client_id);
CREATE TABLE history_invest (account_id INTEGER, date TEXT, operation TEXT, amount REAL);
CREATE INDEX history_invest_account ON history_invest (account_id, date);
CREATE TABLE inherit_invest (account_id INTEGER, heir_name TEXT, share_pct REAL);
CREATE INDEX inherit_invest_account ON inherit_invest (account_id);
CREATE TABLE rating (adv_id INTEGER PRIMARY KEY, rank INTEGER, score REAL);
