-- The records table of the cloud map store and the functions through which players write it. A
-- database administrator runs this file as the role that is to own the table (neither a
-- superuser nor a player's role), for example:
--
--     psql "dbname=maps user=tallowick_admin" --set ON_ERROR_STOP=1 -f records-schema.sql
--
-- The running role needs CREATE on the schema public and, to make the group role of the
-- players, CREATEROLE (or make "tallowick_players" beforehand). Every player then logs in with
-- a role of their own that is a member of "tallowick_players" (the README's set-up gives each a
-- connection limit and its time-outs).
--
-- The server, not the client, decides what a player may do. Players may read every record and
-- nothing more of the table: they save and remove records only through the functions below,
-- which run as the table's owner, write only rows of the role that signed in, and set each
-- row's owner, version and time themselves. Row-level security, forced on the owner as well,
-- holds those functions to the same rows. The file may be run again, and it brings a table of
-- an earlier version of it under these rules with its records kept.

BEGIN;

-- The file's own statements find nothing a session may have put before them.
SET LOCAL search_path = pg_catalog, public, pg_temp;
-- Changing the table waits for every transaction that uses it, and every player's statement
-- would queue behind that wait: give up after a while instead, and run the file again later.
SET LOCAL lock_timeout = '10s';

DO $$
BEGIN
    -- Functions of a superuser's would run with every right there is, and a player's role
    -- must not own what players are kept from.
    IF (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
        RAISE EXCEPTION 'run records-schema.sql as the administrator role, not a superuser';
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tallowick_players') THEN
        CREATE ROLE tallowick_players NOLOGIN;
    ELSIF pg_has_role(current_user, 'tallowick_players', 'MEMBER') THEN
        RAISE EXCEPTION 'run records-schema.sql as the administrator role, not a player';
    END IF;
    -- Every temporary table and advisory lock takes a place in the server's table of locks,
    -- which one player holding enough of them fills for all: no other save, nor sign-in, goes
    -- through until that session ends. Both are everyone's by default.
    IF has_database_privilege('tallowick_players', current_database(), 'TEMPORARY')
       OR EXISTS (SELECT FROM pg_proc p WHERE p.proname ~ '^pg_(try_)?advisory_(xact_)?lock'
                  AND has_function_privilege('tallowick_players', p.oid, 'EXECUTE')) THEN
        RAISE EXCEPTION 'players may make temporary tables or take advisory locks'
            USING HINT = 'As a superuser, revoke TEMPORARY on the database and EXECUTE on the'
                         ' advisory lock functions from PUBLIC, as the README says.';
    END IF;
    -- A player able to make objects in the schema of the table could make this file's tables
    -- before it does, or functions and operators beside those it calls. A database of a
    -- server upgraded from before version 15 still lets everyone.
    IF has_schema_privilege('tallowick_players', 'public', 'CREATE') THEN
        RAISE EXCEPTION 'players may make objects in the schema public'
            USING HINT = 'Revoke CREATE on the schema public from PUBLIC.';
    END IF;
END
$$;

-- The byte sizes bound what one record, and so one page of a list, may move: the fields of a
-- record (its text as stored, JSON) at most 65536 bytes, its type and name 256 each. The
-- collation "C" orders names by their bytes, as the client pages them.
CREATE TABLE IF NOT EXISTS public.tallowick_cloud_records (
    record_type text COLLATE "C" NOT NULL,
    record_name text COLLATE "C" NOT NULL,
    owner text COLLATE "C" NOT NULL,
    fields text NOT NULL,
    version bigint NOT NULL,
    modified_microseconds bigint NOT NULL,
    PRIMARY KEY (record_type, record_name, owner),
    CONSTRAINT tallowick_cloud_records_type_size CHECK (octet_length(record_type) <= 256),
    CONSTRAINT tallowick_cloud_records_name_size CHECK (octet_length(record_name) <= 256),
    CONSTRAINT tallowick_cloud_records_fields_size CHECK (octet_length(fields) <= 65536)
);
-- Only the functions write the owner; a default would stand for whoever inserts by hand.
ALTER TABLE public.tallowick_cloud_records ALTER COLUMN owner DROP DEFAULT;
-- What a player holds is counted at every save.
CREATE INDEX IF NOT EXISTS tallowick_cloud_records_owner
    ON public.tallowick_cloud_records (owner);

-- How much each player may keep, which the administrator may change with UPDATE. A record's
-- bytes are those of its type, name and fields.
CREATE TABLE IF NOT EXISTS public.tallowick_cloud_quotas (
    only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
    records_per_player integer NOT NULL CHECK (records_per_player >= 0),
    bytes_per_player bigint NOT NULL CHECK (bytes_per_player >= 0)
);
INSERT INTO public.tallowick_cloud_quotas (records_per_player, bytes_per_player)
    VALUES (1000, 16777216) ON CONFLICT DO NOTHING;
-- Replacing a record leaves the replaced row's bytes behind until vacuum, and a transaction
-- the player keeps open holds them all: so the bytes a player saves, replacements included,
-- are bounded too, at most this many an hour, as many at once.
ALTER TABLE public.tallowick_cloud_quotas
    ADD COLUMN IF NOT EXISTS bytes_saved_per_hour bigint NOT NULL DEFAULT 67108864
        CHECK (bytes_saved_per_hour >= 0);

-- One row for each player who has saved, which a save locks so that the saves of one player
-- come one at a time. Players hold no privilege on it, so none can take that lock from
-- another, as anyone could take an advisory lock of the same key.
CREATE TABLE IF NOT EXISTS public.tallowick_cloud_savers (
    owner text COLLATE "C" PRIMARY KEY
);
-- The bytes the player's saves count against the hourly bound, as of saved_at; they drain at
-- that bound's rate.
ALTER TABLE public.tallowick_cloud_savers
    ADD COLUMN IF NOT EXISTS saved_bytes double precision NOT NULL DEFAULT 0,
    ADD COLUMN IF NOT EXISTS saved_at timestamptz NOT NULL DEFAULT clock_timestamp();

-- Forced, so that the policies bind the table's owner, and so the functions, too; only a
-- superuser or a role made with BYPASSRLS passes them by.
ALTER TABLE public.tallowick_cloud_records ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.tallowick_cloud_records FORCE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS tallowick_records_read ON public.tallowick_cloud_records;
DROP POLICY IF EXISTS tallowick_records_insert ON public.tallowick_cloud_records;
DROP POLICY IF EXISTS tallowick_records_update ON public.tallowick_cloud_records;
DROP POLICY IF EXISTS tallowick_records_delete ON public.tallowick_cloud_records;

-- Every record of the table is public: any login may read it.
CREATE POLICY tallowick_records_read ON public.tallowick_cloud_records
    FOR SELECT USING (true);

-- Rows are written only as the role that signed in. Inside the functions current_user is the
-- table's owner, whereas session_user stays the login role, which SET ROLE does not change.
CREATE POLICY tallowick_records_insert ON public.tallowick_cloud_records
    FOR INSERT WITH CHECK (owner = SESSION_USER);
CREATE POLICY tallowick_records_update ON public.tallowick_cloud_records
    FOR UPDATE USING (owner = SESSION_USER) WITH CHECK (owner = SESSION_USER);
CREATE POLICY tallowick_records_delete ON public.tallowick_cloud_records
    FOR DELETE USING (owner = SESSION_USER);

-- Players read, and nothing else: no write, no lock above ACCESS SHARE (which blocks no save),
-- no row lock, no trigger and no reference that could hold up the owner's writes. Revoking at
-- the table level takes the column grants of an earlier version of this file too.
REVOKE ALL ON public.tallowick_cloud_records FROM PUBLIC, tallowick_players;
GRANT SELECT ON public.tallowick_cloud_records TO tallowick_players;
REVOKE ALL ON public.tallowick_cloud_quotas FROM PUBLIC, tallowick_players;
REVOKE ALL ON public.tallowick_cloud_savers FROM PUBLIC, tallowick_players;

-- Saves the record of the role that signed in under this type and name, replacing its own
-- record there if it has one, and gives the version stored: 1 for a new record, else one more
-- than the one replaced. The time is the server's clock. Refused with SQLSTATE TWQ01 when the
-- player's records would be more or larger than the quota, and with TWQ02 when the player has
-- saved more bytes lately than the hourly bound lets through.
CREATE OR REPLACE FUNCTION public.tallowick_save_record(
    saved_type text, saved_name text, saved_fields text)
RETURNS bigint
LANGUAGE plpgsql
SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
DECLARE
    player text := SESSION_USER;
    quota public.tallowick_cloud_quotas;
    other_records bigint;
    other_bytes bigint;
    stored_version bigint;
    record_bytes bigint;
    recently_saved double precision;
BEGIN
    IF saved_type IS NULL OR saved_name IS NULL OR saved_fields IS NULL THEN
        RAISE EXCEPTION 'a record needs a type, a name and fields' USING ERRCODE = '22004';
    END IF;
    -- One save of a player at a time, so that two connections cannot both pass the quota. A
    -- first save that races another of the same player waits for its row, then locks it.
    INSERT INTO public.tallowick_cloud_savers (owner) VALUES (player) ON CONFLICT DO NOTHING;
    SELECT * INTO quota FROM public.tallowick_cloud_quotas;
    SELECT greatest(s.saved_bytes - greatest(extract(epoch FROM clock_timestamp() - s.saved_at), 0)
                                    * quota.bytes_saved_per_hour / 3600.0, 0)
        INTO recently_saved
        FROM public.tallowick_cloud_savers s WHERE s.owner = player FOR UPDATE;
    record_bytes := octet_length(saved_type) + octet_length(saved_name) + octet_length(saved_fields);
    SELECT count(*),
           coalesce(sum(octet_length(r.record_type) + octet_length(r.record_name)
                        + octet_length(r.fields)), 0)
        INTO other_records, other_bytes
        FROM public.tallowick_cloud_records r
        WHERE r.owner = player AND NOT (r.record_type = saved_type AND r.record_name = saved_name);
    IF quota IS NULL OR other_records + 1 > quota.records_per_player
       OR other_bytes + record_bytes > quota.bytes_per_player THEN
        RAISE EXCEPTION 'the player''s quota of records is used up' USING ERRCODE = 'TWQ01';
    END IF;
    IF recently_saved + record_bytes > quota.bytes_saved_per_hour THEN
        RAISE EXCEPTION 'the player has saved too much lately' USING ERRCODE = 'TWQ02';
    END IF;
    INSERT INTO public.tallowick_cloud_records AS stored
        (record_type, record_name, owner, fields, version, modified_microseconds)
        VALUES (saved_type, saved_name, player, saved_fields, 1,
                (extract(epoch FROM clock_timestamp()) * 1000000)::bigint)
        ON CONFLICT (record_type, record_name, owner) DO UPDATE
            SET fields = excluded.fields, version = stored.version + 1,
                modified_microseconds = excluded.modified_microseconds
        RETURNING stored.version INTO stored_version;
    -- Every save changes the player's row, so a save in a transaction whose snapshot is older
    -- than another save of the player fails to lock it (under REPEATABLE READ or SERIALIZABLE)
    -- instead of counting the records of that snapshot.
    UPDATE public.tallowick_cloud_savers s
        SET saved_bytes = recently_saved + record_bytes, saved_at = clock_timestamp()
        WHERE s.owner = player;
    RETURN stored_version;
END
$$;

-- Removes the record of the role that signed in under this type and name; true when there was
-- one.
CREATE OR REPLACE FUNCTION public.tallowick_remove_record(removed_type text, removed_name text)
RETURNS boolean
LANGUAGE plpgsql
SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
BEGIN
    DELETE FROM public.tallowick_cloud_records r
        WHERE r.record_type = removed_type AND r.record_name = removed_name
          AND r.owner = SESSION_USER;
    RETURN FOUND;
END
$$;

REVOKE ALL ON FUNCTION public.tallowick_save_record(text, text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION public.tallowick_remove_record(text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.tallowick_save_record(text, text, text) TO tallowick_players;
GRANT EXECUTE ON FUNCTION public.tallowick_remove_record(text, text) TO tallowick_players;

-- Rows an earlier version of this file let players write may carry a time ahead of the
-- server's clock, which would sort them first forever; they get the server's time. The
-- policies bind the owner too, so they are lifted for this one statement of the transaction.
ALTER TABLE public.tallowick_cloud_records NO FORCE ROW LEVEL SECURITY;
UPDATE public.tallowick_cloud_records
    SET modified_microseconds = (extract(epoch FROM clock_timestamp()) * 1000000)::bigint
    WHERE modified_microseconds > (extract(epoch FROM clock_timestamp()) * 1000000)::bigint;
ALTER TABLE public.tallowick_cloud_records FORCE ROW LEVEL SECURITY;

COMMIT;
