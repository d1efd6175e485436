// The conversation list under the chat panel's header.
import { Plus, X } from 'lucide-react';
import { useChatStore } from './chatStore';

export function ConversationList({ projectId, close }: { projectId: string; close(): void }) {
  const groups = useChatStore((s) => s.groups);
  const activeGroupId = useChatStore((s) => s.activeGroupId);
  return (
    <div className="chat-list" role="region" aria-label="Conversations">
      <div className="chat-list__header">
        <span className="chat-list__heading">Conversations</span>
        <button
          className="chat-panel__icon-btn"
          title="New conversation"
          aria-label="New conversation"
          onClick={() => {
            close();
            void useChatStore.getState().newGroup(projectId);
          }}
        >
          <Plus size={14} />
        </button>
      </div>
      {groups.length === 0 ? (
        <p className="chat-list__empty">No conversations yet</p>
      ) : (
        <ul className="chat-list__items">
          {groups.map((group) => (
            <li key={group.id} className={`chat-list__row${group.id === activeGroupId ? ' chat-list__row--active' : ''}`}>
              <button
                className="chat-list__open"
                aria-current={group.id === activeGroupId ? 'true' : undefined}
                onClick={() => {
                  close();
                  void useChatStore.getState().selectGroup(projectId, group.id);
                }}
              >
                {group.name}
              </button>
              <button
                className="chat-list__delete"
                title="Delete"
                aria-label="Delete"
                onClick={() => void useChatStore.getState().removeGroup(projectId, group.id)}
              >
                <X size={13} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
