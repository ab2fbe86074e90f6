SELECT * FROM pragma_journal_mode('OFF'); SELECT * FROM pragma_table_info('adviser');
