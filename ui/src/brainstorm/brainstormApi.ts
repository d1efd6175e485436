// Typed calls of the brainstorm commands.
import * as calls from '../ipc/calls';
import { Channel } from '../ipc';
import type { BookConcept, BrainstormEvent, BrainstormMessage } from './types';

export const brainstormApi = {
  sendMessage: (messages: BrainstormMessage[], extractedData: BookConcept, onEvent: Channel<BrainstormEvent>) =>
    calls.brainstormSendMessage({ messages, extractedData, onEvent }),
  cancel: () => calls.brainstormCancel(),
  createProjectFromJson: (name: string, templateJson: string) => calls.createProjectFromJson({ name, templateJson }),
};
