-- The schema file as it was before players wrote only through functions: the tests make a
-- table with it to check that the current file brings such a table up to date.

-- The records table of the cloud map store. A database administrator runs this file once, as
-- the role that is to own the table (not a player's role), for example:
--
--     psql "dbname=tallowick user=tallowick_admin" --set ON_ERROR_STOP=1 -f records-schema.sql
--
-- The running role needs CREATE on the schema public and, to make the group role of the
-- players, CREATEROLE (or make "tallowick_players" beforehand). Every player then logs in with
-- a role of their own that is a member of "tallowick_players":
--
--     CREATE ROLE usera LOGIN PASSWORD '...' IN ROLE tallowick_players;
--
-- The server, not the client, decides whose a record is: the owner of a row is the role that
-- wrote it, and row-level security lets a role change only its own rows. The client refuses a
-- table that is not under the policies below.

BEGIN;

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tallowick_players') THEN
        CREATE ROLE tallowick_players NOLOGIN;
    END IF;
END
$$;

-- The byte sizes bound what one record, and so one page of a list, may move: the fields of a
-- record (its text as stored, JSON) at most 65536 bytes, its type and name 256 each. The
-- collation "C" orders names by their bytes, as the client pages them.
CREATE TABLE tallowick_cloud_records (
    record_type text COLLATE "C" NOT NULL,
    record_name text COLLATE "C" NOT NULL,
    owner text COLLATE "C" NOT NULL DEFAULT current_user,
    fields text NOT NULL,
    version bigint NOT NULL,
    modified_microseconds bigint NOT NULL,
    PRIMARY KEY (record_type, record_name, owner),
    CONSTRAINT tallowick_cloud_records_type_size CHECK (octet_length(record_type) <= 256),
    CONSTRAINT tallowick_cloud_records_name_size CHECK (octet_length(record_name) <= 256),
    CONSTRAINT tallowick_cloud_records_fields_size CHECK (octet_length(fields) <= 65536)
);

-- Forced, so that the policies bind the table's owner too; only a superuser or a role made
-- with BYPASSRLS passes them by.
ALTER TABLE tallowick_cloud_records ENABLE ROW LEVEL SECURITY;
ALTER TABLE tallowick_cloud_records FORCE ROW LEVEL SECURITY;

-- Every record of the table is public: any login may read it.
CREATE POLICY tallowick_records_read ON tallowick_cloud_records
    FOR SELECT USING (true);

-- A role writes only rows of its own, and only as itself: a player who has switched to the
-- group role with SET ROLE writes nothing.
CREATE POLICY tallowick_records_insert ON tallowick_cloud_records
    FOR INSERT WITH CHECK (owner = current_user AND current_user = session_user);
CREATE POLICY tallowick_records_update ON tallowick_cloud_records
    FOR UPDATE USING (owner = current_user)
    WITH CHECK (owner = current_user AND current_user = session_user);
CREATE POLICY tallowick_records_delete ON tallowick_cloud_records
    FOR DELETE USING (owner = current_user AND current_user = session_user);

-- What a player needs, and no more: the owner column is neither inserted nor updated by
-- anyone but the administrator, so its default, the writing role, stands.
REVOKE ALL ON tallowick_cloud_records FROM PUBLIC;
GRANT SELECT, DELETE ON tallowick_cloud_records TO tallowick_players;
GRANT INSERT (record_type, record_name, fields, version, modified_microseconds)
    ON tallowick_cloud_records TO tallowick_players;
GRANT UPDATE (fields, version, modified_microseconds)
    ON tallowick_cloud_records TO tallowick_players;

COMMIT;
