INSERT INTO adviser VALUES (3, 'Сидоров', 1);
UPDATE adviser SET name = 'Петров-Водкин' WHERE id = 2;
DELETE FROM adviser_log WHERE id = 1;
INSERT INTO fund_look_up VALUES (2, 'Фонд 2', 'L', 'M', 'Dravik Holding');
INSERT INTO share_price SELECT date, share_price * 2, 2 FROM share_price;
