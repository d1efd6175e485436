// Typed calls of the template commands.
import * as calls from '../ipc/calls';

export interface TemplatePreview {
  book_count: number;
  chapter_count: number;
  scene_count: number;
  character_count: number;
  location_count: number;
  item_count: number;
  event_count: number;
  features: string[];
}

export interface TemplateMeta {
  id: string;
  name: string;
  description: string;
  author: string;
  tags: string[];
  preview: TemplatePreview;
}

export const templateCommands = {
  listTemplates: () => calls.listTemplates<TemplateMeta[]>(),
  createProjectFromTemplate: (name: string, templateId: string) =>
    calls.createProjectFromTemplate({ name, templateId }),
};
