// The Settings page: AI, Memory, Appearance and General tabs.
import * as Tabs from '@radix-ui/react-tabs';
import { useEffect } from 'react';
import { Icon } from '../base/Icon';
import { AiTab } from './AiTab';
import { AppearanceTab } from './AppearanceTab';
import { GeneralTab } from './GeneralTab';
import { MemoryTab } from './MemoryTab';
import { openSettingsTab, useSettingsTabStore } from '../base/settingsTab';
import { ensureSettingsLoaded } from '../model/settingsActions';
import './settings.css';

const TABS = [
  { id: 'ai', label: 'AI', icon: 'icon-bot-solid' },
  { id: 'memory', label: 'Memory', icon: 'icon-lightning' },
  { id: 'appearance', label: 'Appearance', icon: 'icon-paintbrush' },
  { id: 'general', label: 'General', icon: 'icon-cog' },
];

export function SettingsPage() {
  const tab = useSettingsTabStore((s) => s.tab);
  const setTab = useSettingsTabStore((s) => s.setTab);
  useEffect(() => {
    ensureSettingsLoaded();
    // The next visit opens on the first tab unless another view asks for one.
    return () => openSettingsTab('ai');
  }, []);
  return (
    <div className="settings-page">
      <Tabs.Root value={tab} onValueChange={setTab} className="settings-page__tabs-root">
        <header className="settings-page__header">
          <h1 className="settings-page__title">Settings</h1>
          <Tabs.List
            className="settings-page__tabs"
            aria-label="Settings sections"
            onFocus={(event) => {
              // Tab into the list lands on the chosen tab, also right after a click on one.
              if (event.target === event.currentTarget) event.currentTarget.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]')?.focus();
            }}
          >
            {TABS.map((tab) => (
              <Tabs.Trigger key={tab.id} value={tab.id} className="settings-page__tab">
                <Icon name={tab.icon} size={15} />
                {tab.label}
              </Tabs.Trigger>
            ))}
          </Tabs.List>
        </header>
        <div className="settings-page__body">
          <Tabs.Content value="ai">
            <AiTab />
          </Tabs.Content>
          <Tabs.Content value="memory">
            <MemoryTab />
          </Tabs.Content>
          <Tabs.Content value="appearance">
            <AppearanceTab />
          </Tabs.Content>
          <Tabs.Content value="general">
            <GeneralTab />
          </Tabs.Content>
        </div>
      </Tabs.Root>
    </div>
  );
}
