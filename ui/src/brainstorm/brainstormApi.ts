// Typed calls of the brainstorm commands.
import { Channel, invoke } from '../ipc';
import type { ProjectInfo } from '../model/projectTypes';
import type { BookConcept, BrainstormEvent, BrainstormMessage } from './types';

export const brainstormApi = {
  sendMessage: (messages: BrainstormMessage[], extractedData: BookConcept, onEvent: Channel<BrainstormEvent>) =>
    invoke<null>('brainstorm_send_message', { messages, extractedData, onEvent }),
  cancel: () => invoke<null>('brainstorm_cancel'),
  createProjectFromJson: (name: string, templateJson: string) => invoke<ProjectInfo>('create_project_from_json', { name, templateJson }),
};
