// Local storage (and the tab's session storage) when the web view offers it; otherwise a map that lasts as
// long as the window.

export interface TextStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function memoryStorage(): TextStorage {
  const values = new Map<string, string>();
  return {
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, value),
    removeItem: (key) => void values.delete(key),
  };
}

function probe(open: () => Storage): TextStorage {
  try {
    const storage = open();
    const key = '__pagora_probe__';
    storage.setItem(key, key);
    storage.removeItem(key);
    return {
      getItem: (key) => {
        try {
          return storage.getItem(key);
        } catch {
          return null;
        }
      },
      setItem: (key, value) => {
        try {
          storage.setItem(key, value);
        } catch {
          // A full or refused storage keeps the value in memory only.
        }
      },
      removeItem: (key) => {
        try {
          storage.removeItem(key);
        } catch {
          // Nothing to keep.
        }
      },
    };
  } catch {
    return memoryStorage();
  }
}

let storage: TextStorage | null = null;
let session: TextStorage | null = null;

/** The storage the persisted stores use. */
export function textStorage(): TextStorage {
  if (!storage) storage = probe(() => window.localStorage);
  return storage;
}

/** The storage of what one window keeps over a reload of its page, and no longer. */
export function sessionTextStorage(): TextStorage {
  if (!session) session = probe(() => window.sessionStorage);
  return session;
}
