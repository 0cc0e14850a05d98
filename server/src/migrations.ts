// The schema, as an append-only list of steps. PRAGMA user_version holds how many have been
// applied; each step runs once, in its own transaction. Never edit or reorder a released step:
// add a new one at the end (any area of the server may append its own).
export interface Migration {
  name: string;
  sql: string;
}

export const migrations: Migration[] = [
  {
    name: "core: settings, projects, sessions, events",
    sql: `
      CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
      CREATE TABLE projects (
        cwd TEXT PRIMARY KEY,
        display_name TEXT NOT NULL,
        pinned INTEGER NOT NULL DEFAULT 0,
        position INTEGER NOT NULL,
        hidden INTEGER NOT NULL DEFAULT 0
      );
      CREATE TABLE sessions (
        session_id TEXT PRIMARY KEY,
        provider TEXT NOT NULL,
        cwd TEXT,
        title TEXT NOT NULL,
        title_source TEXT NOT NULL,
        mode TEXT NOT NULL,
        model_id TEXT,
        approval_mode TEXT NOT NULL,
        effort TEXT,
        created_at TEXT NOT NULL,
        activity_at TEXT NOT NULL,
        settled INTEGER NOT NULL DEFAULT 0,
        settled_at TEXT,
        unsettled_at TEXT,
        archived INTEGER NOT NULL DEFAULT 0,
        last_seq INTEGER NOT NULL DEFAULT 0,
        last_terminal TEXT,
        last_error TEXT
      );
      CREATE INDEX sessions_activity ON sessions(archived, activity_at DESC);
      CREATE TABLE events (
        session_id TEXT NOT NULL REFERENCES sessions(session_id) ON DELETE CASCADE,
        seq INTEGER NOT NULL,
        method TEXT NOT NULL,
        params TEXT NOT NULL,
        at INTEGER NOT NULL,
        item_id TEXT,
        PRIMARY KEY (session_id, seq)
      ) WITHOUT ROWID;
      CREATE INDEX events_item ON events(session_id, item_id) WHERE item_id IS NOT NULL;
    `,
  },
];

migrations.push({
  name: "core: running and queued turns",
  sql: `
    ALTER TABLE sessions ADD COLUMN active_turn_id TEXT;
    CREATE TABLE queued_turns (
      session_id TEXT NOT NULL REFERENCES sessions(session_id) ON DELETE CASCADE,
      turn_id TEXT NOT NULL,
      position INTEGER NOT NULL,
      input TEXT NOT NULL,
      PRIMARY KEY (session_id, turn_id)
    ) WITHOUT ROWID;
  `,
});

migrations.push({
  name: "files: shell runs, stored attachments, full tool outputs, model-call index",
  sql: `
    CREATE TABLE shell_runs (
      id TEXT PRIMARY KEY,
      session_id TEXT NOT NULL REFERENCES sessions(session_id) ON DELETE CASCADE,
      command TEXT NOT NULL,
      output TEXT NOT NULL,
      exit_code INTEGER,
      duration_ms INTEGER,
      truncated INTEGER NOT NULL,
      at TEXT NOT NULL
    );
    CREATE INDEX shell_runs_session ON shell_runs(session_id, at);
    CREATE TABLE attachments (
      id TEXT PRIMARY KEY,
      session_id TEXT NOT NULL REFERENCES sessions(session_id) ON DELETE CASCADE,
      turn_id TEXT NOT NULL,
      name TEXT NOT NULL,
      media_type TEXT NOT NULL,
      kind TEXT NOT NULL,
      width INTEGER,
      height INTEGER,
      size INTEGER NOT NULL,
      data BLOB NOT NULL,
      created_at TEXT NOT NULL
    );
    CREATE INDEX attachments_session ON attachments(session_id, created_at);
    CREATE TABLE outputs (
      session_id TEXT NOT NULL REFERENCES sessions(session_id) ON DELETE CASCADE,
      id TEXT NOT NULL,
      item_id TEXT NOT NULL,
      data BLOB NOT NULL,
      PRIMARY KEY (session_id, id)
    );
    CREATE INDEX events_token_usage ON events(at) WHERE method = 'session/tokenUsage';
  `,
});

migrations.push({
  name: "core: index of goal changes (the goal of a thread's live status after a restart)",
  sql: `CREATE INDEX events_goal ON events(session_id, seq) WHERE method = 'session/goalChanged';`,
});
