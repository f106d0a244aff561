-- Tables of the SQL record store (SQLite). The store creates no table:
-- make a database once with
--     sqlite3 records.db < recordstore.sql
-- Byte columns are BLOBs; times are texts "yyyy-MM-dd hh:mm:ss".

-- Voltage samples of the live curves, any number per device. The store
-- keeps the newest 400 (by id) once more than 599 are stored and removes
-- the samples of earlier days.
CREATE TABLE IF NOT EXISTS VisualVolData (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    DeviceName TEXT    NOT NULL,
    DataType   TEXT    NOT NULL,
    DataTime   TEXT    NOT NULL,
    VolData    INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS VisualVolDataByDeviceTime ON VisualVolData (DeviceName, DataTime);

-- One row per device name in each of the four tables below.
CREATE TABLE IF NOT EXISTS FaultWave (
    DeviceName      TEXT NOT NULL PRIMARY KEY,
    DeviceWaveType  TEXT,
    DeviceFaultWave BLOB
);

CREATE TABLE IF NOT EXISTS RecordDown (
    DeviceName           TEXT NOT NULL PRIMARY KEY,
    DeviceRecordDownLoad BLOB
);

CREATE TABLE IF NOT EXISTS SCodeDown (
    DeviceName          TEXT NOT NULL PRIMARY KEY,
    DeviceScodeDownLoad BLOB
);

CREATE TABLE IF NOT EXISTS FaultDebug (
    DeviceName       TEXT NOT NULL PRIMARY KEY,
    DeviceFaultDebug BLOB
);
