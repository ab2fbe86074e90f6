INSERT INTO notes VALUES ('вторая'); INSERT INTO notes(notes) VALUES ('rebuild');
INSERT INTO notes(notes) VALUES ('optimize'); DELETE FROM notes_data; UPDATE notes_idx SET pgno = 9;
INSERT INTO notes_config VALUES ('version', 99);
