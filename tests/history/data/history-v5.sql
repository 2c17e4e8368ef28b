-- A history file as the fifth version of its schema wrote it: the fourth
-- version's, with a row's verdict as its kind (verdict_kind) and its words
-- left empty, and a row's status still as its words alone. The words of
-- every kind of status that version wrote are here once, and words no
-- version wrote. TestHistory builds a file from this, reads it as it lies,
-- and brings it up to date.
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
ALTER TABLE results ADD COLUMN verdict_kind INTEGER NOT NULL DEFAULT 0;
INSERT INTO runs VALUES (1, 'v5-pierwszy', 'moja-firma.pl', '/tmp/lista.txt', 1700000000000, 1700000060000, 10, 0, 0, 0);
INSERT INTO results VALUES (1, 0, 'http://k0.pl', 'HTTP/1.1 200 OK', '0,1 s.', '', 'http://k0.pl/wpis/1.html', '', '', '', 0, 0, '', 2);
INSERT INTO results VALUES (1, 1, 'http://k1.pl', 'HTTP/1.1 503 Service Unavailable', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 2, 'http://k2.pl', 'HTTP/1.0 403', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 3, 'http://k3.pl', 'Socket Error # 11001' || char(13, 10) || 'Host not found.', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 4, 'http://k4.pl', 'Socket Error # 111' || char(13, 10) || 'Connection refused.', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 5, 'http://k5.pl', 'Socket Error # 104' || char(13, 10) || 'Connection reset by peer.', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 6, 'http://k6.pl', 'Connect timed out.', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 7, 'http://k7.pl', 'Read Timeout', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 8, 'http://k8.pl', 'Exchange Timeout', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 9, 'http://k9.pl', 'Connection Closed Gracefully.', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 10, 'http://k10.pl', 'TLS handshake failed: wrong version number', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 11, 'http://k11.pl', 'SSL certificate problem: self-signed certificate', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 12, 'http://k12.pl', 'IOHandler value is not valid', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 13, 'http://k13.pl', 'Answer body larger than 100000 bytes.', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 14, 'http://k14.pl', 'Header line too long.', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 15, 'http://k15.pl', 'Address on the user''s own network refused', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 16, 'http://k16.pl', 'Invalid international host name', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 17, 'http://k17.pl', 'Operation aborted.', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 18, 'http://k18.pl', 'Out of memory', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 19, 'http://k19.pl', 'Cannot create an HTTP client', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 20, 'http://k20.pl', 'Not an absolute http address: ""', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 21, 'http://k21.pl', 'Unknown failure', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 22, 'http://k22.pl', 'Przekroczono czas oczekiwania na odpowiedź', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 23, 'http://k23.pl', '---', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 24, 'http://k24.pl', '', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
INSERT INTO results VALUES (1, 25, 'http://k25.pl', 'HTTP/1.1 abc', '0,1 s.', '', '', '', '', '', 0, 0, '', 0);
PRAGMA application_id = 1416782199;
PRAGMA user_version = 5;
