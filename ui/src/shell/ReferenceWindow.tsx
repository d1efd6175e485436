// The content of a reference window: the entity's sheet in the theme the main window announces.
import { useEffect } from 'react';
import { bestEffort } from '../base/bestEffort';
import { ReferenceView } from '../bible/ReferenceView';
import { currentWindowLabel } from '../ipc';
import { windows } from '../ipc/window';
import { applyAccent, applyTheme, WINDOW_BACKGROUND } from '../base/appearance';
import { referenceWindowThemeSync } from '../base/crossWindow';
import { heldAppearance } from '../base/preferencesStore';

export function ReferenceWindow({ projectId, entityType, entityId }: { projectId: string; entityType: string; entityId: string }) {
  useEffect(() => {
    const { theme, accentColor } = heldAppearance();
    applyTheme(theme);
    applyAccent(accentColor);
    void bestEffort("the window frame's theme", windows().setWindowTheme(currentWindowLabel(), theme, WINDOW_BACKGROUND[theme]));
    return referenceWindowThemeSync();
  }, []);
  return <ReferenceView projectId={projectId} entityType={entityType} entityId={entityId} />;
}
