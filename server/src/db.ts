import { DatabaseSync, type SQLInputValue } from "node:sqlite";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { migrations } from "./migrations.ts";

export type Row = Record<string, SQLInputValue>;

// One SQLite file in the data directory (or an in-memory database when the server was started
// without one). WAL journal; every write the API acknowledges is committed before the reply, so a
// killed process loses nothing it answered for (synchronous=NORMAL is durable against a process
// kill; only a power cut may drop the last commits).
export class Db {
  readonly raw: DatabaseSync;
  readonly persistent: boolean;
  private depth = 0;

  constructor(dataDir: string | null) {
    this.persistent = dataDir !== null;
    if (dataDir !== null) {
      mkdirSync(dataDir, { recursive: true });
      this.raw = new DatabaseSync(join(dataDir, "ostravine.db"));
      this.raw.exec("PRAGMA journal_mode = WAL");
    } else {
      this.raw = new DatabaseSync(":memory:");
    }
    this.raw.exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000");
    this.migrate();
  }

  private migrate(): void {
    const current = Number((this.raw.prepare("PRAGMA user_version").get() as { user_version: number }).user_version);
    if (current > migrations.length) {
      throw new Error(`database schema ${current} is newer than this server (${migrations.length})`);
    }
    for (let v = current; v < migrations.length; v++) {
      const m = migrations[v]!;
      this.tx(() => {
        this.raw.exec(m.sql);
        this.raw.exec(`PRAGMA user_version = ${v + 1}`);
      });
    }
  }

  all<T = Row>(sql: string, ...params: SQLInputValue[]): T[] {
    return this.raw.prepare(sql).all(...params) as T[];
  }
  get<T = Row>(sql: string, ...params: SQLInputValue[]): T | undefined {
    return this.raw.prepare(sql).get(...params) as T | undefined;
  }
  run(sql: string, ...params: SQLInputValue[]): { changes: number; lastInsertRowid: number } {
    const r = this.raw.prepare(sql).run(...params);
    return { changes: Number(r.changes), lastInsertRowid: Number(r.lastInsertRowid) };
  }

  // Runs fn in one transaction (nested calls join the outer one). Throwing rolls it back.
  tx<T>(fn: () => T): T {
    if (this.depth > 0) {
      this.depth++;
      try {
        return fn();
      } finally {
        this.depth--;
      }
    }
    this.raw.exec("BEGIN IMMEDIATE");
    this.depth = 1;
    try {
      const out = fn();
      this.raw.exec("COMMIT");
      return out;
    } catch (e) {
      try {
        this.raw.exec("ROLLBACK");
      } catch {
        // already rolled back
      }
      throw e;
    } finally {
      this.depth = 0;
    }
  }

  // A small key/value table for settings (preferences, title settings and the like).
  getSetting<T>(key: string): T | undefined {
    const row = this.get<{ value: string }>("SELECT value FROM settings WHERE key = ?", key);
    return row ? (JSON.parse(row.value) as T) : undefined;
  }
  setSetting(key: string, value: unknown): void {
    this.run(
      "INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      key,
      JSON.stringify(value),
    );
  }

  close(): void {
    this.raw.close();
  }
}
