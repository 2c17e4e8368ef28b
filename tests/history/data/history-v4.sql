-- A history file as the fourth version of its schema wrote it: the third
-- version's, with the outcome of an entry page's check as its kind
-- (link_kind, link_flags, link_failure) and link_outcome left empty, and a
-- row's verdict still as its words. Every word of a verdict that version
-- wrote is here, and words no version wrote. The second run against the
-- first has a new entry, a lost one, a directory that stopped answering and
-- one that answers again. TestHistory builds a file from this, reads it as
-- it lies, and brings it up to date.
CREATE TABLE runs ( id INTEGER PRIMARY KEY, run_key TEXT NOT NULL UNIQUE, domain TEXT NOT NULL, list_file TEXT NOT NULL, started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL, workers INTEGER NOT NULL, https INTEGER NOT NULL, stopped INTEGER NOT NULL);
CREATE TABLE results ( run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, position INTEGER NOT NULL, address TEXT NOT NULL, status TEXT NOT NULL, time TEXT NOT NULL, verdict TEXT NOT NULL, link TEXT NOT NULL, PRIMARY KEY (run_id, position)) WITHOUT ROWID;
CREATE INDEX runs_by_domain ON runs (domain COLLATE NOCASE, ended_at);
ALTER TABLE runs ADD COLUMN verified_links INTEGER NOT NULL DEFAULT 0;
ALTER TABLE results ADD COLUMN link_outcome TEXT NOT NULL DEFAULT '';
ALTER TABLE results ADD COLUMN anchor_text TEXT NOT NULL DEFAULT '';
ALTER TABLE results ADD COLUMN link_href TEXT NOT NULL DEFAULT '';
ALTER TABLE results ADD COLUMN link_kind INTEGER NOT NULL DEFAULT 0;
ALTER TABLE results ADD COLUMN link_flags INTEGER NOT NULL DEFAULT 0;
ALTER TABLE results ADD COLUMN link_failure TEXT NOT NULL DEFAULT '';
INSERT INTO runs VALUES (1, 'v4-pierwszy', 'moja-firma.pl', '/tmp/lista.txt', 1700000000000, 1700000060000, 10, 0, 0, 0);
INSERT INTO runs VALUES (2, 'v4-drugi', 'moja-firma.pl', '/tmp/lista.txt', 1700086400000, 1700086460000, 10, 1, 0, 1);
INSERT INTO results VALUES (1, 0, 'http://a.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://a.pl/wpis/1.html', '', '', '', 0, 0, '');
INSERT INTO results VALUES (1, 1, 'http://b.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Nie', '', '', '', '', 0, 0, '');
INSERT INTO results VALUES (1, 2, 'http://c.pl', 'Read Timeout', '30 s.', '---', '', '', '', '', 0, 0, '');
INSERT INTO results VALUES (1, 3, 'http://d.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://d.pl/wpis/1.html', '', '', '', 0, 0, '');
INSERT INTO results VALUES (1, 4, 'http://e.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Nie', '', '', '', '', 0, 0, '');
INSERT INTO results VALUES (1, 5, 'http://f.pl', 'HTTP/1.1 503 Service Unavailable', '0,1 s.', '---', '', '', '', '', 0, 0, '');
INSERT INTO results VALUES (2, 0, 'http://a.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://a.pl/wpis/1.html', '', 'Moja Firma', 'https://moja-firma.pl/', 1, 0, '');
INSERT INTO results VALUES (2, 1, 'http://b.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://b.pl/wpis/1.html', '', '', '', 7, 0, '');
INSERT INTO results VALUES (2, 2, 'http://c.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Nie', '', '', '', '', 0, 0, '');
INSERT INTO results VALUES (2, 3, 'http://d.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Nie', '', '', '', '', 0, 0, '');
INSERT INTO results VALUES (2, 4, 'http://e.pl', 'Socket Error # 111
Connection refused.', '0,1 s.', '---', '', '', '', '', 0, 0, '');
INSERT INTO results VALUES (2, 5, 'http://f.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'jest', '', '', '', '', 0, 0, '');
INSERT INTO results VALUES (2, 6, 'http://g.pl', 'HTTP/1.1 200 OK', '0,1 s.', '', '', '', '', '', 0, 0, '');
INSERT INTO results VALUES (2, 7, 'http://h.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://h.pl/wpis/1.html', '', '', '', 0, 0, '');
INSERT INTO results VALUES (2, 8, 'http://i.pl', 'HTTP/1.1 200 OK', '0,1 s.', X'4A657374', '', '', '', '', 0, 0, '');
PRAGMA application_id = 1416782199;
PRAGMA user_version = 4;
