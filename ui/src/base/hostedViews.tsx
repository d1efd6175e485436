// Views a page shows but another area owns (the AI set-up dialog inside the import wizard): the shell
// provides them by name at start-up, so the page names the view without importing its area.
import { Suspense, type ComponentType } from 'react';

/** The views a page shows but a higher floor provides. */
export interface HostedViews {
  /** The small dialog that sets up the AI provider without leaving the page. */
  aiSettingsModal: ComponentType<{ close(): void }>;
}

const provided: Partial<HostedViews> = {};

/** Provides the hosted views (the shell does this once). */
export function provideViews(views: Partial<HostedViews>): void {
  Object.assign(provided, views);
}

/** Renders the named view with its props; nothing while the shell has not provided it. */
export function HostedView<Name extends keyof HostedViews>({ name, ...props }: { name: Name } & React.ComponentProps<HostedViews[Name]>) {
  const View = provided[name] as ComponentType<object> | undefined;
  if (!View) return null;
  return (
    <Suspense fallback={null}>
      <View {...props} />
    </Suspense>
  );
}
