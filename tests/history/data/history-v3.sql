-- A history file as the third version of its schema wrote it: the second
-- version's, with the check of found entries' pages in columns that version
-- 3 appended (a run's verified_links, a row's link_outcome as words,
-- anchor_text, link_href), and the application id. Every word of an outcome
-- that version wrote is here once, with and without ", noindex"; a failure's
-- text also as the BLOB that a Windows-1250 text without a UTF-8 twin became,
-- and one text no version wrote. TestHistory builds a file from this, reads
-- it as it lies, and brings it up to date.
CREATE TABLE runs ( id INTEGER PRIMARY KEY, run_key TEXT NOT NULL UNIQUE, domain TEXT NOT NULL, list_file TEXT NOT NULL, started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL, workers INTEGER NOT NULL, https INTEGER NOT NULL, stopped INTEGER NOT NULL);
CREATE TABLE results ( run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, position INTEGER NOT NULL, address TEXT NOT NULL, status TEXT NOT NULL, time TEXT NOT NULL, verdict TEXT NOT NULL, link TEXT NOT NULL, PRIMARY KEY (run_id, position)) WITHOUT ROWID;
CREATE INDEX runs_by_domain ON runs (domain COLLATE NOCASE, ended_at);
ALTER TABLE runs ADD COLUMN verified_links INTEGER NOT NULL DEFAULT 0;
ALTER TABLE results ADD COLUMN link_outcome TEXT NOT NULL DEFAULT '';
ALTER TABLE results ADD COLUMN anchor_text TEXT NOT NULL DEFAULT '';
ALTER TABLE results ADD COLUMN link_href TEXT NOT NULL DEFAULT '';
INSERT INTO runs VALUES (1, 'v3-pierwszy', 'moja-firma.pl', '/tmp/lista.txt', 1700000000000, 1700000060000, 10, 0, 0, 0);
INSERT INTO runs VALUES (2, 'v3-drugi', 'moja-firma.pl', '/tmp/lista.txt', 1700086400000, 1700086460000, 10, 1, 0, 1);
INSERT INTO results VALUES (1, 0, 'http://katalog.pl', 'HTTP/1.1 200 OK', '0,41 s.', 'Jest', 'http://katalog.pl/wpis/1.html', '', '', '');
INSERT INTO results VALUES (1, 1, 'http://żółw.pl', 'HTTP/1.1 200 OK', '0,2 s.', 'Nie', '', '', '', '');
INSERT INTO results VALUES (2, 0, 'http://k0.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k0.pl/wpis/1.html', 'Link dofollow', 'Moja Firma', 'https://moja-firma.pl/');
INSERT INTO results VALUES (2, 1, 'http://k1.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k1.pl/wpis/1.html', 'Link dofollow, noindex', 'Moja Firma', 'https://moja-firma.pl/');
INSERT INTO results VALUES (2, 2, 'http://k2.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k2.pl/wpis/1.html', 'Link nofollow', 'Żółw', 'https://moja-firma.pl/');
INSERT INTO results VALUES (2, 3, 'http://k3.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k3.pl/wpis/1.html', 'Link nofollow, noindex', 'Moja Firma', 'https://moja-firma.pl/');
INSERT INTO results VALUES (2, 4, 'http://k4.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k4.pl/wpis/1.html', 'Link ugc', 'Moja Firma', 'https://moja-firma.pl/');
INSERT INTO results VALUES (2, 5, 'http://k5.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k5.pl/wpis/1.html', 'Link ugc, noindex', 'Moja Firma', 'https://moja-firma.pl/');
INSERT INTO results VALUES (2, 6, 'http://k6.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k6.pl/wpis/1.html', 'Link sponsored', 'Moja Firma', 'https://moja-firma.pl/');
INSERT INTO results VALUES (2, 7, 'http://k7.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k7.pl/wpis/1.html', 'Link sponsored, noindex', 'Moja Firma', 'https://moja-firma.pl/');
INSERT INTO results VALUES (2, 8, 'http://k8.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k8.pl/wpis/1.html', 'Link przez przekierowanie', '', 'https://moja-firma.pl/');
INSERT INTO results VALUES (2, 9, 'http://k9.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k9.pl/wpis/1.html', 'Link przez przekierowanie, noindex', '', 'https://moja-firma.pl/');
INSERT INTO results VALUES (2, 10, 'http://k10.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k10.pl/wpis/1.html', 'Brak linku', '', '');
INSERT INTO results VALUES (2, 11, 'http://k11.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k11.pl/wpis/1.html', 'Brak linku, noindex', '', '');
INSERT INTO results VALUES (2, 12, 'http://k12.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k12.pl/wpis/1.html', 'Strona wpisu poza katalogiem', '', '');
INSERT INTO results VALUES (2, 13, 'http://k13.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k13.pl/wpis/1.html', 'Strona wpisu: HTTP/1.1 404 Not Found', '', '');
INSERT INTO results VALUES (2, 14, 'http://k14.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k14.pl/wpis/1.html', 'Strona wpisu: Przekroczono czas oczekiwania na odpowiedź', '', '');
INSERT INTO results VALUES (2, 15, 'http://k15.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k15.pl/wpis/1.html', X'5374726F6E612077706973753A20485454502F312E3120353030208178', '', '');
INSERT INTO results VALUES (2, 16, 'http://k16.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Nie', '', '', '', '');
INSERT INTO results VALUES (2, 17, 'http://k17.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Jest', 'http://k17.pl/wpis/1.html', 'Link cośtam', '', '');
PRAGMA application_id = 1416782199;
PRAGMA user_version = 3;
