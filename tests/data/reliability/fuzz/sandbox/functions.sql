SELECT load_extension('x'); SELECT fts3_tokenizer('simple');
SELECT sqlite_compileoption_used('SQLITE_DEFAULT_WAL_SYNCHRONOUS'); SELECT changes(), total_changes();
SELECT writefile('out', 'x'); SELECT readfile('dbmarvolt.sqlite');
