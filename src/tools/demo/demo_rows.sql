-- The demo database's rows before its load.
INSERT INTO fund_look_up (fund_number, fund_name, line, p_schedule, company) VALUES
  (34, 'Облигации Стабильный', 'Консервативная', 'yearly', 'N/A'),
  (35, 'Смешанный Баланс', 'Умеренная', 'yearly', 'N/A');
-- Two old prices: the one dated in the load's span is replaced by the load.
INSERT INTO share_price (date, share_price, fund_number) VALUES
  (date('now', '-60 days') || ' 00:00:00', 11.98, 34),
  (date('now', '-5 days') || ' 00:00:00', 99.99, 34);
INSERT INTO adv_personal VALUES (1, 'Иванова Анна Сергеевна', '+7 495 000-00-01', 'a.ivanova@example.ru', 'Москва');
