// A group's scenes as one bar of status segments, each as wide as its share.
import type { Scene } from '../model/manuscript';
import { statusBarTitle, statusSegments } from '../model/workspaceData';

export function StatusBar({ scenes }: { scenes: Pick<Scene, 'status'>[] }) {
  const segments = statusSegments(scenes);
  if (segments.length === 0) return <div className="status-bar status-bar--empty" />;
  return (
    <div className="status-bar" title={statusBarTitle(segments)}>
      {segments.map((segment) => (
        <span key={segment.status.value} className={`status-bar__segment status-bar__segment--${segment.status.value}`} style={{ width: `${segment.percent}%` }} />
      ))}
    </div>
  );
}
