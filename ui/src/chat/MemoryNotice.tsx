// The bar that tells the author a project memory was saved.
import { openSettingsTab } from '../base/settingsTab';
import { useChatStore } from './chatStore';
import { setPage } from '../base/navigation';

export function MemoryNotice() {
  const shown = useChatStore((s) => s.memoryNotice);
  if (!shown) return null;
  return (
    <div className="chat-panel__notice" role="status">
      <span>Memory saved.</span>
      <button
        className="btn btn--small"
        onClick={() => {
          openSettingsTab('memory');
          setPage('settings');
        }}
      >
        See memories
      </button>
    </div>
  );
}
