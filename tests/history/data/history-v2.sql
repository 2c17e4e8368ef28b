-- A history file as the second version of its schema wrote it: the first
-- version's runs and rows, the index by domain, and no application id.
-- TestHistory builds a file from this and opens it.
CREATE TABLE runs ( id INTEGER PRIMARY KEY, run_key TEXT NOT NULL UNIQUE, domain TEXT NOT NULL, list_file TEXT NOT NULL, started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL, workers INTEGER NOT NULL, https INTEGER NOT NULL, stopped INTEGER NOT NULL);
CREATE TABLE results ( run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, position INTEGER NOT NULL, address TEXT NOT NULL, status TEXT NOT NULL, time TEXT NOT NULL, verdict TEXT NOT NULL, link TEXT NOT NULL, PRIMARY KEY (run_id, position)) WITHOUT ROWID;
CREATE INDEX runs_by_domain ON runs (domain COLLATE NOCASE, ended_at);
INSERT INTO runs VALUES (1, 'v2-pierwszy', 'moja-firma.pl', '/tmp/lista.txt', 1700000000000, 1700000060000, 10, 0, 0);
INSERT INTO runs VALUES (2, 'v2-drugi', 'moja-firma.pl', '/tmp/lista.txt', 1700086400000, 1700086460000, 10, 1, 1);
INSERT INTO results VALUES (1, 0, 'http://katalog.pl', 'HTTP/1.1 200 OK', '0,41 s.', 'Jest', 'http://katalog.pl/wpis/1.html');
INSERT INTO results VALUES (1, 1, 'http://żółw.pl', 'HTTP/1.1 200 OK', '0,2 s.', 'Nie', '');
INSERT INTO results VALUES (2, 0, 'http://katalog.pl', 'HTTP/1.1 200 OK', '0,39 s.', 'Nie', '');
INSERT INTO results VALUES (2, 1, 'http://żółw.pl', 'Read Timeout', '30 s.', '---', '');
PRAGMA user_version = 2;
