ATTACH ':memory:' AS m; CREATE TABLE m.t (x);
