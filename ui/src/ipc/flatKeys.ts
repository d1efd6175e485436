// A record sent as one key per field, as the back end reads a record's fields from a command's keys.

type Camel<S extends string> = S extends `${infer Head}_${infer Tail}` ? `${Head}${Capitalize<Camel<Tail>>}` : S;

/** The record's fields under their keys: `arc_notes` is `arcNotes`. */
export type FlatKeys<T> = { [K in keyof T & string as Camel<K>]: T[K] };

/** The record's fields as a command's keys: `arc_notes` becomes `arcNotes`. */
export function flatKeys<T extends object>(record: T): FlatKeys<T> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(record)) out[key.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase())] = value;
  return out as FlatKeys<T>;
}
