INSERT INTO adviser_log VALUES (1, randomblob(2000000)); SELECT zeroblob(100000000);
