// Typed calls of the template commands.
import { invoke } from '../ipc';
import type { ProjectInfo } from '../model/projectTypes';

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
  listTemplates: () => invoke<TemplateMeta[]>('list_templates'),
  createProjectFromTemplate: (name: string, templateId: string) =>
    invoke<ProjectInfo>('create_project_from_template', { name, templateId }),
};
