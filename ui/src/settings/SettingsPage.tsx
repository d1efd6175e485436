// The Settings page: AI, Memory, Appearance and General tabs.
import * as Tabs from '@radix-ui/react-tabs';
import { useEffect } from 'react';
import { EmptyPage } from '../frame/EmptyPage';
import { Icon } from '../frame/Icon';
import { AiTab } from './AiTab';
import { AppearanceTab } from './AppearanceTab';
import { GeneralTab } from './GeneralTab';
import { useSettingsStore } from './settingsStore';
import './settings.css';

const TABS = [
  { id: 'ai', label: 'AI', icon: 'icon-bot-solid' },
  { id: 'memory', label: 'Memory', icon: 'icon-lightning' },
  { id: 'appearance', label: 'Appearance', icon: 'icon-paintbrush' },
  { id: 'general', label: 'General', icon: 'icon-cog' },
];

export function SettingsPage() {
  useEffect(() => {
    const store = useSettingsStore.getState();
    if (!store.loaded && !store.loading) void store.load();
  }, []);
  return (
    <div className="settings-page">
      <Tabs.Root defaultValue="ai" className="settings-page__tabs-root">
        <header className="settings-page__header">
          <h1 className="settings-page__title">Settings</h1>
          <Tabs.List className="settings-page__tabs" aria-label="Settings sections">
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
            <EmptyPage title="Project Memory" icon="icon-lightning" description="Decisions, constraints and definitions the assistant keeps about your project." />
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
