// Named actions of a store for the pages: each looks up the store's current action when it runs, so a page
// imports what it does instead of reaching into the store.

/** The keys of `S` whose values are functions. */
export type ActionKey<S> = {
  [K in keyof S]: S[K] extends (...args: never[]) => unknown ? K : never;
}[keyof S];

/** Makes `action(key)`, which runs the store's action `key` as it stands at call time. */
export function actionsOf<S>(store: { getState(): S }) {
  return <K extends ActionKey<S>>(key: K): S[K] =>
    ((...args: unknown[]) => (store.getState()[key] as (...values: unknown[]) => unknown)(...args)) as S[K];
}
