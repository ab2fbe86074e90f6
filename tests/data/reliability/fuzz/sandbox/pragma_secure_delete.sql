PRAGMA secure_delete = 0;
