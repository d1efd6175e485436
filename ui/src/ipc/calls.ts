// Made by ui/scripts/gen-commands.mjs from the back end's description of its command rows, records and tool
// cards; do not edit. The page calls the back end only through these wrappers, one per command.
import { type Channel, invoke } from './index';

export type EmbeddingProvider = 'built_in' | 'ollama' | 'open_ai';
export type ProviderType = 'none' | 'ollama' | 'open_ai' | 'anthropic' | 'subscription';

/** A labelled field of a record: its label (and the compact views' shorter one, where it differs), its place on
 * the page (from 1) and how the form and the reference sheet show it: a placeholder, a hint (text between ** and
 * ** emphasised), a text area's lines (none: one line), the form's section it opens, whether it stands beside
 * the field before it, and the sheet's section. */
export interface RecordField<T> {
  key: keyof T & string;
  label: string;
  short_label?: string;
  order: number;
  placeholder?: string;
  info?: string;
  rows?: number;
  section?: string;
  beside?: boolean;
  sheet?: string;
}

/** AppState, as the back end writes it. */
export interface AppState {
  recent_projects: RecentProject[];
  last_app_version: string;
}

/** BalanceApiResp, as the back end writes it. */
export interface BalanceApiResp {
  budget_credits: number;
  spent_credits: number;
  remaining_credits: number;
}

/** Book, as the back end writes it. */
export interface Book {
  id: string;
  name: string;
  sort_order: number;
  status: string;
  synopsis: string;
  concept: string;
  blurb: string;
  word_count: number;
  cover_image: string;
}

/** BookNote, as the back end writes it. */
export interface BookNote {
  id: string;
  title: string;
  content: string;
  tags: string;
  sort_order: number;
  pinned: boolean;
  created_at: string;
  updated_at: string;
}

/** BookWithContents, as the back end writes it. */
export interface BookWithContents {
  book: Book;
  chapters: Chapter[];
  scenes: Scene[];
}

/** BrainstormMessageInput, as the back end writes it. */
export interface BrainstormMessageInput {
  role: string;
  content: string;
}

/** CanonSuggestion, as the back end writes it. */
export interface CanonSuggestion {
  id: string;
  name: string;
  subtitle: string;
  entity_type: string;
}

/** Chapter, as the back end writes it. */
export interface Chapter {
  id: string;
  book_id: string;
  name: string;
  sort_order: number;
  chapter_type: string;
  summary: string;
  word_count: number;
}

/** ChapterText, as the back end writes it. */
export interface ChapterText {
  title: string;
  content: string;
}

/** ChapterWithScene, as the back end writes it. */
export interface ChapterWithScene {
  chapter: Chapter;
  scene: Scene;
}

/** Character, as the back end writes it. */
export interface Character {
  id: string;
  name: string;
  aliases: string;
  role: string;
  description: string;
  appearance: string;
  personality: string;
  speaking_style: string;
  backstory: string;
  goals: string;
  strengths: string;
  weaknesses: string;
  arc_notes: string;
  featured_image: string;
}

/** The labelled fields of Character, in its order, with how the page shows them. */
export const CHARACTER_FIELDS: RecordField<Character>[] = [
  { key: 'name', label: 'Name', order: 1, placeholder: 'Character name' },
  { key: 'aliases', label: 'Aliases', order: 3, placeholder: 'Type an alias and press Enter', info: 'Names this character goes by — nicknames, titles, surnames. The AI uses these to recognise when your prose refers to the same character by different names.' },
  { key: 'role', label: 'Role', order: 2, beside: true },
  { key: 'description', label: 'Description', order: 4, placeholder: 'Overview — identity, function, role in the story, secrets, anything that doesn\'t fit the structured fields...', rows: 16, section: 'Profile', sheet: 'Profile' },
  { key: 'appearance', label: 'Appearance', order: 5, placeholder: 'Physical appearance, distinguishing features...', rows: 8, sheet: 'Profile' },
  { key: 'personality', label: 'Personality', order: 6, placeholder: 'Traits, temperament, quirks...', rows: 8, sheet: 'Profile' },
  { key: 'speaking_style', label: 'Speaking Style', order: 7, placeholder: 'Voice patterns, vocabulary, mannerisms, example lines...', info: 'Describe how this character talks: vocabulary, sentence length, verbal tics, accent, formality. **Include 2–3 example lines of dialogue.** The more specific you are, the better the AI can write in their voice.', rows: 8, sheet: 'Profile' },
  { key: 'backstory', label: 'Backstory', order: 10, placeholder: 'Origin, history, formative events...', rows: 8, section: 'Backstory & Arc', sheet: 'Background' },
  { key: 'goals', label: 'Motivations & Beliefs', order: 11, placeholder: 'What drives them, core beliefs, worldview, desires...', info: 'What drives this character? Core desires, fears, worldview. The AI uses this to suggest in-character decisions and dialogue.', rows: 8, sheet: 'Background' },
  { key: 'strengths', label: 'Strengths', order: 8, placeholder: 'Capabilities, skills, advantages...', rows: 8, sheet: 'Traits' },
  { key: 'weaknesses', label: 'Weaknesses', order: 9, placeholder: 'Flaws, blind spots, vulnerabilities...', rows: 8, beside: true, sheet: 'Traits' },
  { key: 'arc_notes', label: 'Arc & Themes', order: 12, placeholder: 'Character development arc, thematic function in the story...', info: 'How does this character change over the story? What themes do they embody? Helps the AI understand the trajectory when suggesting scenes later in the narrative.', rows: 8, sheet: 'Arc & Themes' },
  { key: 'featured_image', label: 'Image', order: 13 },
];

/** ChatGroup, as the back end writes it. */
export interface ChatGroup {
  id: string;
  name: string;
  category: string;
  system_prompt: string;
  created_at: string;
  updated_at: string;
}

/** The labelled fields of ChatGroup, in its order, with how the page shows them. */
export const CHAT_GROUP_FIELDS: RecordField<ChatGroup>[] = [
  { key: 'name', label: 'Name', order: 2 },
  { key: 'category', label: 'Category', order: 3 },
  { key: 'system_prompt', label: 'System Prompt', order: 4 },
  { key: 'created_at', label: 'Created', order: 5 },
  { key: 'updated_at', label: 'Updated', order: 6 },
];

/** ChatMessage, as the back end writes it. */
export interface ChatMessage {
  id: string;
  group_id: string;
  role: string;
  content: string;
  token_count: number | null;
  created_at: string;
}

/** The labelled fields of ChatMessage, in its order, with how the page shows them. */
export const CHAT_MESSAGE_FIELDS: RecordField<ChatMessage>[] = [
  { key: 'role', label: 'Role', order: 3 },
  { key: 'content', label: 'Content', order: 4 },
  { key: 'token_count', label: 'Tokens', order: 5 },
  { key: 'created_at', label: 'Created', order: 6 },
];

/** CommitInfo, as the back end writes it. */
export interface CommitInfo {
  oid: string;
  message: string;
  timestamp: number;
}

/** EventLink, as the back end writes it. */
export interface EventLink {
  event_id_a: string;
  event_id_b: string;
}

/** ExportBookContent, as the back end writes it. */
export interface ExportBookContent {
  book_name: string;
  chapters: ExportChapter[];
}

/** ExportChapter, as the back end writes it. */
export interface ExportChapter {
  name: string;
  chapter_type: string;
  scenes: ExportScene[];
}

/** ExportScene, as the back end writes it. */
export interface ExportScene {
  name: string;
  html: string;
  scene_type: string;
}

/** ExportSettings, as the back end writes it. */
export interface ExportSettings {
  pageWidth: number;
  pageHeight: number;
  marginTop: number;
  marginBottom: number;
  marginInside: number;
  marginOutside: number;
  mirrorMargins: boolean;
  fontFamily: string;
  fontSize: number;
  lineSpacing: number;
  firstLineIndent: number;
  paragraphStyle: string;
  chapterAlignment: string;
  chapterStartOn: string;
  sceneBreakText: string;
  sceneBreakSpacing: string;
  includeTitlePage: boolean;
  authorName: string;
  pageNumbers: string;
  includeToc: boolean;
  titlePageAlignment: string;
  hyphenation: boolean;
  dropCaps: boolean;
  chapterNumberFormat: string;
  paragraphSpacing: number;
  headingFontFamily: string;
}

/** The labelled fields of ExportSettings, in its order, with how the page shows them. */
export const EXPORT_SETTINGS_FIELDS: RecordField<ExportSettings>[] = [
  { key: 'pageWidth', label: 'Width (in)', order: 1 },
  { key: 'pageHeight', label: 'Height (in)', order: 2 },
  { key: 'marginTop', label: 'Top', order: 3 },
  { key: 'marginBottom', label: 'Bottom', order: 4 },
  { key: 'marginInside', label: 'Inside (gutter)', order: 5 },
  { key: 'marginOutside', label: 'Outside', order: 6 },
  { key: 'mirrorMargins', label: 'Mirror Margins', order: 7 },
  { key: 'fontFamily', label: 'Font Family', order: 8 },
  { key: 'fontSize', label: 'Font Size', order: 9 },
  { key: 'lineSpacing', label: 'Line Spacing', order: 10 },
  { key: 'firstLineIndent', label: 'First-line Indent', order: 11 },
  { key: 'paragraphStyle', label: 'Paragraph Style', order: 12 },
  { key: 'chapterAlignment', label: 'Chapter Heading Alignment', order: 13 },
  { key: 'chapterStartOn', label: 'Chapter Start', order: 14 },
  { key: 'sceneBreakText', label: 'Scene Break Text', order: 15 },
  { key: 'sceneBreakSpacing', label: 'Scene Break Spacing', order: 16 },
  { key: 'includeTitlePage', label: 'Include Title Page', order: 17 },
  { key: 'authorName', label: 'Author Name', order: 18 },
  { key: 'pageNumbers', label: 'Page Numbers', order: 19 },
  { key: 'includeToc', label: 'Include Table of Contents', order: 20 },
  { key: 'titlePageAlignment', label: 'Title Page Alignment', order: 21 },
  { key: 'hyphenation', label: 'Hyphenation', order: 22 },
  { key: 'dropCaps', label: 'Drop Caps', order: 23 },
  { key: 'chapterNumberFormat', label: 'Chapter Number Format', order: 24 },
  { key: 'paragraphSpacing', label: 'Paragraph Spacing', order: 25 },
  { key: 'headingFontFamily', label: 'Heading Font', order: 26 },
];

/** FinaliseChapterEntities, as the back end writes it. */
export interface FinaliseChapterEntities {
  chapter_index: number;
  character_names: string[];
  location_names: string[];
  item_names: string[];
}

/** FinaliseCharacter, as the back end writes it. */
export interface FinaliseCharacter {
  name: string;
  aliases: string[];
  role: string;
  description: string;
  personality: string;
  appearance: string;
}

/** FinaliseEvent, as the back end writes it. */
export interface FinaliseEvent {
  name: string;
  description: string;
}

/** FinaliseItem, as the back end writes it. */
export interface FinaliseItem {
  name: string;
  item_type: string;
  description: string;
  significance: string;
}

/** FinaliseLocation, as the back end writes it. */
export interface FinaliseLocation {
  name: string;
  location_type: string;
  description: string;
}

/** FinaliseRelationship, as the back end writes it. */
export interface FinaliseRelationship {
  character_a: string;
  character_b: string;
  relationship_type: string;
  label: string;
  changes: FinaliseRelationshipChange[];
}

/** FinaliseRelationshipChange, as the back end writes it. */
export interface FinaliseRelationshipChange {
  new_type: string;
  new_label: string;
  trigger: string;
}

/** FinaliseResult, as the back end writes it. */
export interface FinaliseResult {
  characters_added: number;
  locations_added: number;
  items_added: number;
  events_added: number;
  relationships_added: number;
}

/** ImportChapter, as the back end writes it. */
export interface ImportChapter {
  title: string;
  scenes: ImportScene[];
}

/** ImportProjectResult, as the back end writes it. */
export interface ImportProjectResult {
  project_info: ProjectInfo;
  book_id: string;
  chapter_count: number;
  scene_count: number;
}

/** ImportScene, as the back end writes it. */
export interface ImportScene {
  title: string;
  content: string;
}

/** Item, as the back end writes it. */
export interface Item {
  id: string;
  name: string;
  item_type: string;
  created_date: string;
  description: string;
  provenance: string;
  significance: string;
  requires_resolution: boolean;
  introduced_in_scene_id: string | null;
  resolved_in_scene_id: string | null;
  featured_image: string;
}

/** The labelled fields of Item, in its order, with how the page shows them. */
export const ITEM_FIELDS: RecordField<Item>[] = [
  { key: 'name', label: 'Name', order: 2, placeholder: 'Item name' },
  { key: 'item_type', label: 'Type', order: 3 },
  { key: 'created_date', label: 'Created Date', order: 4, placeholder: 'In-story date or era', beside: true },
  { key: 'description', label: 'Description', order: 5, placeholder: 'What this item is, what it looks like...', rows: 6 },
  { key: 'provenance', label: 'Provenance', order: 6, placeholder: 'Origin, who created it, how it came to be...', info: 'Chain of ownership and origin. Helps the AI answer questions like **“Who had the dagger at the time of the murder?”**', rows: 3 },
  { key: 'significance', label: 'Significance', order: 7, placeholder: 'Why it matters to the story, symbolic meaning...', rows: 3 },
  { key: 'requires_resolution', label: 'Requires Resolution', order: 8 },
  { key: 'introduced_in_scene_id', label: 'Introduced In', order: 9 },
  { key: 'resolved_in_scene_id', label: 'Resolved In', order: 10 },
  { key: 'featured_image', label: 'Image', order: 11 },
];

/** KnowledgeEntry, as the back end writes it. */
export interface KnowledgeEntry {
  id: string;
  entity_type: string;
  entity_id: string;
  event_id: string;
  event_name: string | null;
  timeline_id: string | null;
  timeline_name: string | null;
  content: string;
}

/** The labelled fields of KnowledgeEntry, in its order, with how the page shows them. */
export const KNOWLEDGE_ENTRY_FIELDS: RecordField<KnowledgeEntry>[] = [
  { key: 'entity_type', label: 'Kind', order: 2 },
  { key: 'entity_id', label: 'Entity', order: 3 },
  { key: 'event_id', label: 'Event', order: 4 },
  { key: 'event_name', label: 'Event', order: 5 },
  { key: 'timeline_id', label: 'Timeline', order: 6 },
  { key: 'timeline_name', label: 'Timeline', order: 7 },
  { key: 'content', label: 'Content', order: 8 },
];

/** Location, as the back end writes it. */
export interface Location {
  id: string;
  name: string;
  aliases: string;
  parent_id: string | null;
  location_type: string;
  description: string;
  mood: string;
  sensory: string;
  history: string;
  featured_image: string;
}

/** The labelled fields of Location, in its order, with how the page shows them. */
export const LOCATION_FIELDS: RecordField<Location>[] = [
  { key: 'name', label: 'Name', order: 1, placeholder: 'Location name' },
  { key: 'aliases', label: 'Aliases', order: 3, placeholder: 'Type an alias and press Enter', info: 'Alternative names for this location — room numbers, nicknames, etc. The AI uses these to recognise references to the same place.' },
  { key: 'parent_id', label: 'Parent Location', order: 4 },
  { key: 'location_type', label: 'Type', order: 2, placeholder: 'e.g. Settlement, Region, Room, City', beside: true },
  { key: 'description', label: 'Description', order: 5, placeholder: 'What this place looks like, its layout, key features...', rows: 6, sheet: 'Details' },
  { key: 'mood', label: 'Mood & Atmosphere', order: 6, placeholder: 'The feeling of being here — tension, warmth, desolation...', info: 'The emotional tone of this place. The AI draws on this when writing scenes set here — **‘oppressive and claustrophobic’** produces very different prose to **‘warm and inviting’**.', rows: 3, sheet: 'Details' },
  { key: 'sensory', label: 'Sensory Details', order: 7, placeholder: 'Sounds, smells, textures, temperatures...', info: 'Sounds, smells, textures, temperatures. Concrete sensory details give the AI material to weave into scene descriptions naturally.', rows: 3, sheet: 'Details' },
  { key: 'history', label: 'History', order: 8, placeholder: 'Origin, past events, significance to the story...', rows: 4, sheet: 'Details' },
  { key: 'featured_image', label: 'Image', order: 9 },
];

/** ManuscriptSearchHit, as the back end writes it. */
export interface ManuscriptSearchHit {
  scene_id: string;
  chapter_id: string;
  manuscript_path: string;
  snippet: string;
}

/** MessageFeedback, as the back end writes it. */
export interface MessageFeedback {
  id: string;
  message_id: string;
  rating: string;
  category: string | null;
  route_type: string | null;
  model: string | null;
  provider: string | null;
  tools_used: string | null;
  had_selections: boolean;
  had_mentions: boolean;
  sent: boolean;
  created_at: string;
}

/** The labelled fields of MessageFeedback, in its order, with how the page shows them. */
export const MESSAGE_FEEDBACK_FIELDS: RecordField<MessageFeedback>[] = [
  { key: 'rating', label: 'Rating', order: 3 },
  { key: 'category', label: 'Category', order: 4 },
  { key: 'route_type', label: 'Route', order: 5 },
  { key: 'model', label: 'Model', order: 6 },
  { key: 'provider', label: 'Provider', order: 7 },
  { key: 'tools_used', label: 'Tools Used', order: 8 },
  { key: 'had_selections', label: 'Had Selections', order: 9 },
  { key: 'had_mentions', label: 'Had Mentions', order: 10 },
  { key: 'sent', label: 'Sent', order: 11 },
  { key: 'created_at', label: 'Created', order: 12 },
];

/** MessageInput, as the back end writes it. */
export interface MessageInput {
  role: string;
  content: string;
}

/** ModelDetail, as the back end writes it. */
export interface ModelDetail {
  name: string;
  size_bytes: number | null;
  parameter_size: string | null;
  quantization: string | null;
  supports_tools: boolean;
}

/** NodePosition, as the back end writes it. */
export interface NodePosition {
  character_id: string;
  x: number;
  y: number;
  pinned: boolean;
}

/** OutlineApplyResult, as the back end writes it. */
export interface OutlineApplyResult {
  summary: string;
  workspace: WorkspaceData;
}

/** ParsedChapter, as the back end writes it. */
export interface ParsedChapter {
  title: string;
  content: string;
  scenes: ParsedScene[];
  word_count: number;
}

/** ParsedManuscript, as the back end writes it. */
export interface ParsedManuscript {
  title: string;
  front_matter: string;
  chapters: ParsedChapter[];
  word_count: number;
  estimated_tokens: number;
  markers_detected: boolean;
}

/** ParsedScene, as the back end writes it. */
export interface ParsedScene {
  title: string;
  content: string;
  word_count: number;
}

/** ProjectInfo, as the back end writes it. */
export interface ProjectInfo {
  project_id: string;
  name: string;
  working_directory: string;
  pagora_file_path: string | null;
  schema_version: number;
  app_version: string;
  created: string;
  last_modified: string;
}

/** ProjectMemory, as the back end writes it. */
export interface ProjectMemory {
  id: string;
  category: string;
  content: string;
  source_group_id: string | null;
  created_at: string;
}

/** The labelled fields of ProjectMemory, in its order, with how the page shows them. */
export const PROJECT_MEMORY_FIELDS: RecordField<ProjectMemory>[] = [
  { key: 'category', label: 'Category', order: 2 },
  { key: 'content', label: 'Content', order: 3 },
  { key: 'source_group_id', label: 'From Conversation', order: 4 },
  { key: 'created_at', label: 'Created', order: 5 },
];

/** ProviderStatus, as the back end writes it. */
export interface ProviderStatus {
  connected: boolean;
  models: string[];
  model_details: ModelDetail[];
  provider_type: ProviderType;
  message: string;
  subscription_balance: BalanceApiResp | null;
}

/** ReaderNote, as the back end writes it. */
export interface ReaderNote {
  id: string;
  scene_id: string;
  note_type: string;
  color: string;
  content: string;
  anchor_text: string;
  anchor_offset: number;
  anchor_length: number;
}

/** RecentProject, as the back end writes it. */
export interface RecentProject {
  project_id: string;
  name: string;
  pagora_file_path: string | null;
  working_directory: string;
  last_opened: string;
  was_open_on_quit: boolean;
}

/** ReconcileResult, as the back end writes it. */
export interface ReconcileResult {
  restored: string[];
  soft_deleted: string[];
  recovered: string[];
}

/** Relationship, as the back end writes it. */
export interface Relationship {
  id: string;
  character_a_id: string;
  character_b_id: string;
  character_a_name: string | null;
  character_b_name: string | null;
  type: string;
  label: string;
  bidirectional: boolean;
  event_id: string | null;
}

/** The labelled fields of Relationship, in its order, with how the page shows them. */
export const RELATIONSHIP_FIELDS: RecordField<Relationship>[] = [
  { key: 'character_a_id', label: 'From', order: 2 },
  { key: 'character_b_id', label: 'To', order: 3 },
  { key: 'type', label: 'Type', order: 6 },
  { key: 'label', label: 'Label', order: 7 },
  { key: 'bidirectional', label: 'Both Ways', order: 8 },
  { key: 'event_id', label: 'Event', order: 9 },
];

/** RelationshipPhase, as the back end writes it. */
export interface RelationshipPhase {
  id: string;
  relationship_id: string;
  type: string;
  label: string;
  start_event_id: string | null;
  end_event_id: string | null;
  start_event_name: string | null;
  end_event_name: string | null;
  sort_order: number;
}

/** The labelled fields of RelationshipPhase, in its order, with how the page shows them. */
export const RELATIONSHIP_PHASE_FIELDS: RecordField<RelationshipPhase>[] = [
  { key: 'type', label: 'Type', order: 3 },
  { key: 'label', label: 'Label', order: 4 },
  { key: 'start_event_id', label: 'From Event', order: 5 },
  { key: 'end_event_id', label: 'To Event', order: 6 },
  { key: 'sort_order', label: 'Order', order: 9 },
];

/** Scene, as the back end writes it. */
export interface Scene {
  id: string;
  chapter_id: string;
  sort_order: number;
  status: string;
  synopsis: string;
  outline_notes: string;
  pov_character_id: string | null;
  location_id: string | null;
  event_id: string | null;
  event_position: string;
  scene_type: string;
  character_ids: string;
  item_ids: string;
  tags: string;
  word_count: number;
  manuscript_path: string;
  synopsis_stale: boolean;
}

/** Settings, as the back end writes it. */
export interface Settings {
  provider_type: ProviderType;
  generation_model: string;
  generation_temperature: number;
  router_model: string;
  router_temperature: number;
  summarise_model: string;
  ollama_base_url: string;
  openai_api_key: string;
  anthropic_api_key: string;
  subscription_token: string;
  retrieval_k: number;
  principles_k: number;
  setup_completed: boolean;
  walkthrough_completed: boolean;
  ollama_read_tools: boolean;
  ollama_write_tools: boolean;
  openai_read_tools: boolean;
  openai_write_tools: boolean;
  anthropic_read_tools: boolean;
  anthropic_write_tools: boolean;
  ollama_max_read_turns: number;
  ollama_max_write_turns: number;
  openai_max_read_turns: number;
  openai_max_write_turns: number;
  anthropic_max_read_turns: number;
  anthropic_max_write_turns: number;
  ollama_inject_story_bible: boolean;
  openai_inject_story_bible: boolean;
  anthropic_inject_story_bible: boolean;
  ollama_num_ctx: number;
  ollama_keep_alive: string;
  agent_max_read_turns: number;
  agent_max_write_turns: number;
  show_trace: boolean;
  debug_dump_requests: boolean;
  embedding_provider: EmbeddingProvider;
  auto_index: boolean;
  auto_index_debounce_secs: number;
  embedding_model: string;
  chunk_size: number;
  chunk_overlap: number;
  conversation_window: number;
  summarise_after: number;
}

/** The labelled fields of Settings, in its order, with how the page shows them. */
export const SETTINGS_FIELDS: RecordField<Settings>[] = [
  { key: 'generation_model', label: 'Chat Model', order: 2 },
  { key: 'generation_temperature', label: 'Chat Temperature', order: 3 },
  { key: 'router_model', label: 'Router Model', order: 4 },
  { key: 'router_temperature', label: 'Router Temperature', order: 5 },
  { key: 'summarise_model', label: 'Summarisation Model', short_label: 'Summarise Model', order: 6 },
  { key: 'ollama_base_url', label: 'Ollama URL', order: 7 },
  { key: 'openai_api_key', label: 'OpenAI API Key', order: 8 },
  { key: 'anthropic_api_key', label: 'Anthropic API Key', order: 9 },
  { key: 'subscription_token', label: 'Subscription Token', order: 10 },
  { key: 'retrieval_k', label: 'Context Chunks', order: 11 },
  { key: 'ollama_read_tools', label: 'Read Tools', order: 15 },
  { key: 'ollama_write_tools', label: 'Write Tools', order: 16 },
  { key: 'openai_read_tools', label: 'Read Tools', order: 17 },
  { key: 'openai_write_tools', label: 'Write Tools', order: 18 },
  { key: 'anthropic_read_tools', label: 'Read Tools', order: 19 },
  { key: 'anthropic_write_tools', label: 'Write Tools', order: 20 },
  { key: 'ollama_max_read_turns', label: 'Max Read Turns', order: 21 },
  { key: 'ollama_max_write_turns', label: 'Max Write Turns', order: 22 },
  { key: 'openai_max_read_turns', label: 'Max Read Turns', order: 23 },
  { key: 'openai_max_write_turns', label: 'Max Write Turns', order: 24 },
  { key: 'anthropic_max_read_turns', label: 'Max Read Turns', order: 25 },
  { key: 'anthropic_max_write_turns', label: 'Max Write Turns', order: 26 },
  { key: 'ollama_inject_story_bible', label: 'Auto-inject Story Bible', order: 27 },
  { key: 'openai_inject_story_bible', label: 'Auto-inject Story Bible', order: 28 },
  { key: 'anthropic_inject_story_bible', label: 'Auto-inject Story Bible', order: 29 },
  { key: 'ollama_num_ctx', label: 'Context Window Size', order: 30 },
  { key: 'ollama_keep_alive', label: 'Model Keep Alive', order: 31 },
  { key: 'embedding_provider', label: 'Embedding Provider', order: 36 },
  { key: 'auto_index', label: 'Keep index up to date automatically', order: 37 },
  { key: 'embedding_model', label: 'Embedding Model', order: 39 },
];

/** Settings as the back end makes it when nothing is stored. */
export const SETTINGS_DEFAULTS: Settings = {
  provider_type: 'ollama',
  generation_model: 'gemma3:12b',
  generation_temperature: 0.4,
  router_model: 'qwen3.5:4b',
  router_temperature: 0,
  summarise_model: 'qwen3.5:4b',
  ollama_base_url: 'http://localhost:11434',
  openai_api_key: '',
  anthropic_api_key: '',
  subscription_token: '',
  retrieval_k: 5,
  principles_k: 3,
  setup_completed: false,
  walkthrough_completed: false,
  ollama_read_tools: true,
  ollama_write_tools: true,
  openai_read_tools: true,
  openai_write_tools: true,
  anthropic_read_tools: true,
  anthropic_write_tools: true,
  ollama_max_read_turns: 8,
  ollama_max_write_turns: 8,
  openai_max_read_turns: 15,
  openai_max_write_turns: 12,
  anthropic_max_read_turns: 15,
  anthropic_max_write_turns: 12,
  ollama_inject_story_bible: true,
  openai_inject_story_bible: false,
  anthropic_inject_story_bible: false,
  ollama_num_ctx: 16384,
  ollama_keep_alive: '30m',
  agent_max_read_turns: 15,
  agent_max_write_turns: 12,
  show_trace: false,
  debug_dump_requests: false,
  embedding_provider: 'built_in',
  auto_index: true,
  auto_index_debounce_secs: 5,
  embedding_model: 'all-MiniLM-L6-v2',
  chunk_size: 1500,
  chunk_overlap: 200,
  conversation_window: 16,
  summarise_after: 18,
};

/** SystemInfo, as the back end writes it. */
export interface SystemInfo {
  total_memory_bytes: number;
  arch: string;
  os: string;
  is_apple_silicon: boolean;
}

/** Timeline, as the back end writes it. */
export interface Timeline {
  id: string;
  name: string;
  sort_order: number;
  branch_from_event_id: string | null;
  color: string;
}

/** The labelled fields of Timeline, in its order, with how the page shows them. */
export const TIMELINE_FIELDS: RecordField<Timeline>[] = [
  { key: 'name', label: 'Name', order: 2 },
  { key: 'sort_order', label: 'Order', order: 3 },
  { key: 'branch_from_event_id', label: 'Branches From', order: 4 },
  { key: 'color', label: 'Colour', order: 5 },
];

/** TimelineData, as the back end writes it. */
export interface TimelineData {
  timelines: Timeline[];
  events: TimelineEvent[];
  event_links: EventLink[];
}

/** TimelineEntity, as the back end writes it. */
export interface TimelineEntity {
  timeline_id: string;
  entity_type: string;
  entity_id: string;
  sort_order: number;
}

/** TimelineEvent, as the back end writes it. */
export interface TimelineEvent {
  id: string;
  timeline_id: string;
  name: string;
  description: string;
  sort_order: number;
  is_shared: boolean;
  event_date: string | null;
}

/** The labelled fields of TimelineEvent, in its order, with how the page shows them. */
export const TIMELINE_EVENT_FIELDS: RecordField<TimelineEvent>[] = [
  { key: 'timeline_id', label: 'Timeline', order: 2 },
  { key: 'name', label: 'Name', order: 3 },
  { key: 'description', label: 'Description', order: 4 },
  { key: 'sort_order', label: 'Order', order: 5 },
  { key: 'is_shared', label: 'Shared', order: 6 },
  { key: 'event_date', label: 'Date', order: 7 },
];

/** WorkspaceData, as the back end writes it. */
export interface WorkspaceData {
  books: Book[];
  chapters: Chapter[];
  scenes: Scene[];
}

/** WorldEntry, as the back end writes it. */
export interface WorldEntry {
  id: string;
  name: string;
  category: string;
  content: string;
  featured_image: string;
}

/** The labelled fields of WorldEntry, in its order, with how the page shows them. */
export const WORLD_ENTRY_FIELDS: RecordField<WorldEntry>[] = [
  { key: 'name', label: 'Name', order: 2 },
  { key: 'category', label: 'Category', order: 3 },
  { key: 'content', label: 'Content', order: 4 },
  { key: 'featured_image', label: 'Image', order: 5 },
];

/** What the chat panel's cards show of a tool: its title, what it does, how its proposal is laid out, the
 * arguments shown first and the labels of its arguments (any other shows as its key). */
export interface ToolCard {
  title: string;
  kind: 'read' | 'write' | 'prose';
  place: 'single' | 'opens_group' | 'joins_group' | 'adds_scene';
  order: string[];
  labels: Record<string, string>;
}

/** The cards of the tools, by tool name. */
export const TOOL_CARDS: Record<string, ToolCard> = {
  add_knowledge_entry: {
    title: 'Add Knowledge',
    kind: 'write',
    place: 'single',
    order: [],
    labels: {},
  },
  add_relationship_phase: {
    title: 'Add Relationship Phase',
    kind: 'write',
    place: 'single',
    order: [],
    labels: { character_a: 'Character A', character_b: 'Character B', current_type: 'Current Type', label: 'Label', type: 'Type' },
  },
  create_book: {
    title: 'New Book',
    kind: 'write',
    place: 'single',
    order: ['title'],
    labels: { title: 'Title' },
  },
  create_chapter: {
    title: 'New Chapter',
    kind: 'write',
    place: 'single',
    order: ['book_name', 'title'],
    labels: { book_name: 'Book', title: 'Title' },
  },
  create_character: {
    title: 'New Character',
    kind: 'write',
    place: 'opens_group',
    order: ['name', 'role', 'description', 'appearance', 'personality', 'speaking_style', 'strengths', 'weaknesses', 'backstory', 'goals', 'arc_notes'],
    labels: { appearance: 'Appearance', arc_notes: 'Character Arc', backstory: 'Backstory', description: 'Description', goals: 'Motivations & Beliefs', name: 'Name', personality: 'Personality', role: 'Role', speaking_style: 'Speaking Style', strengths: 'Strengths', weaknesses: 'Weaknesses' },
  },
  create_item: {
    title: 'New Item',
    kind: 'write',
    place: 'opens_group',
    order: ['name', 'item_type', 'description', 'provenance', 'significance'],
    labels: { description: 'Description', item_type: 'Type', name: 'Name', provenance: 'Provenance', significance: 'Significance' },
  },
  create_location: {
    title: 'New Location',
    kind: 'write',
    place: 'opens_group',
    order: ['name', 'location_type', 'description', 'mood', 'sensory', 'history'],
    labels: { description: 'Description', history: 'History', location_type: 'Type', mood: 'Mood', name: 'Name', sensory: 'Sensory Details' },
  },
  create_relationship: {
    title: 'New Relationship',
    kind: 'write',
    place: 'joins_group',
    order: ['character_a', 'character_b', 'type', 'label', 'bidirectional'],
    labels: { bidirectional: 'Bidirectional', character_a: 'Character A', character_b: 'Character B', label: 'Label', type: 'Type' },
  },
  create_scene: {
    title: 'New Scene',
    kind: 'write',
    place: 'single',
    order: ['chapter_name', 'title'],
    labels: { chapter_name: 'Chapter', title: 'Title' },
  },
  create_timeline_event: {
    title: 'New Timeline Event',
    kind: 'write',
    place: 'single',
    order: [],
    labels: { description: 'Description', name: 'Name' },
  },
  create_world_entry: {
    title: 'create_world_entry',
    kind: 'write',
    place: 'single',
    order: [],
    labels: { name: 'Name' },
  },
  delete_relationship: {
    title: 'Delete Relationship',
    kind: 'write',
    place: 'single',
    order: ['character_a', 'character_b', 'type'],
    labels: { character_a: 'Character A', character_b: 'Character B', type: 'Type' },
  },
  delete_scene: {
    title: 'Delete Scene',
    kind: 'write',
    place: 'single',
    order: [],
    labels: { chapter_name: 'Chapter' },
  },
  insert_into_scene: {
    title: 'Insert into Scene',
    kind: 'prose',
    place: 'single',
    order: [],
    labels: { chapter_name: 'Chapter' },
  },
  link_entities_to_scene: {
    title: 'Link to Scene',
    kind: 'write',
    place: 'single',
    order: [],
    labels: { chapter_name: 'Chapter' },
  },
  list_entities: {
    title: 'list_entities',
    kind: 'read',
    place: 'single',
    order: [],
    labels: {},
  },
  manage_memories: {
    title: 'manage_memories',
    kind: 'write',
    place: 'single',
    order: [],
    labels: {},
  },
  manage_outline: {
    title: 'Outline Preview',
    kind: 'write',
    place: 'single',
    order: [],
    labels: { book_name: 'Book' },
  },
  patch_entity: {
    title: 'patch_entity',
    kind: 'write',
    place: 'single',
    order: [],
    labels: { name: 'Name' },
  },
  read_entity: {
    title: 'read_entity',
    kind: 'read',
    place: 'single',
    order: [],
    labels: {},
  },
  read_manuscript: {
    title: 'read_manuscript',
    kind: 'read',
    place: 'single',
    order: [],
    labels: {},
  },
  read_outline: {
    title: 'read_outline',
    kind: 'read',
    place: 'single',
    order: [],
    labels: {},
  },
  read_story_bible: {
    title: 'read_story_bible',
    kind: 'read',
    place: 'single',
    order: [],
    labels: {},
  },
  read_world_building: {
    title: 'read_world_building',
    kind: 'read',
    place: 'single',
    order: [],
    labels: {},
  },
  reorder_scene: {
    title: 'Move Scene',
    kind: 'write',
    place: 'single',
    order: [],
    labels: { chapter_name: 'Chapter' },
  },
  replace_scene_content: {
    title: 'Replace Scene',
    kind: 'prose',
    place: 'single',
    order: [],
    labels: { chapter_name: 'Chapter', synopsis: 'Synopsis' },
  },
  search_manuscript: {
    title: 'search_manuscript',
    kind: 'read',
    place: 'single',
    order: [],
    labels: {},
  },
  update_character: {
    title: 'Update Character',
    kind: 'write',
    place: 'single',
    order: ['name', 'role', 'description', 'appearance', 'personality', 'speaking_style', 'strengths', 'weaknesses', 'backstory', 'goals', 'arc_notes'],
    labels: { appearance: 'Appearance', arc_notes: 'Character Arc', backstory: 'Backstory', description: 'Description', goals: 'Motivations & Beliefs', name: 'Name', personality: 'Personality', role: 'Role', speaking_style: 'Speaking Style', strengths: 'Strengths', weaknesses: 'Weaknesses' },
  },
  update_item: {
    title: 'Update Item',
    kind: 'write',
    place: 'single',
    order: ['name', 'item_type', 'description', 'provenance', 'significance'],
    labels: { description: 'Description', item_type: 'Type', name: 'Name', provenance: 'Provenance', significance: 'Significance' },
  },
  update_location: {
    title: 'Update Location',
    kind: 'write',
    place: 'single',
    order: ['name', 'location_type', 'description', 'mood', 'sensory', 'history'],
    labels: { description: 'Description', history: 'History', location_type: 'Type', mood: 'Mood', name: 'Name', sensory: 'Sensory Details' },
  },
  update_relationship: {
    title: 'Update Relationship',
    kind: 'write',
    place: 'single',
    order: ['character_a', 'character_b', 'current_type', 'type', 'label', 'bidirectional'],
    labels: { bidirectional: 'Bidirectional', character_a: 'Character A', character_b: 'Character B', current_type: 'Current Type', label: 'Label', type: 'Type' },
  },
  update_scene_synopsis: {
    title: 'Update Synopsis',
    kind: 'write',
    place: 'single',
    order: ['scene_id', 'synopsis'],
    labels: { chapter_name: 'Chapter', synopsis: 'Synopsis' },
  },
  update_timeline_event: {
    title: 'Update Timeline Event',
    kind: 'write',
    place: 'single',
    order: [],
    labels: { description: 'Description', name: 'Name' },
  },
  update_world_entry: {
    title: 'update_world_entry',
    kind: 'write',
    place: 'single',
    order: [],
    labels: { name: 'Name' },
  },
  write_scene: {
    title: 'Write Scene',
    kind: 'prose',
    place: 'adds_scene',
    order: [],
    labels: { chapter_name: 'Chapter', synopsis: 'Synopsis' },
  },
};

/** `add_book`. */
export const addBook = (args: { projectId: string; name: string }) =>
  invoke<BookWithContents>('add_book', args);
/** `add_book_note`. */
export const addBookNote = (args: { projectId: string; title: string }) =>
  invoke<BookNote>('add_book_note', args);
/** `add_chapter`. */
export const addChapter = (args: { projectId: string; bookId: string; name: string }) =>
  invoke<ChapterWithScene>('add_chapter', args);
/** `add_character`. */
export const addCharacter = (args: { projectId: string; name: string; role: string }) =>
  invoke<Character>('add_character', args);
/** `add_chat_message`. */
export const addChatMessage = (args: { projectId: string; groupId: string; role: string; content: string; tokenCount?: number | null }) =>
  invoke<ChatMessage>('add_chat_message', args);
/** `add_event`. */
export const addEvent = (args: { projectId: string; timelineId: string; name: string }) =>
  invoke<TimelineEvent>('add_event', args);
/** `add_item`. */
export const addItem = (args: { projectId: string; name: string }) =>
  invoke<Item>('add_item', args);
/** `add_knowledge_entry`. */
export const addKnowledgeEntry = (args: { projectId: string; entityType: string; entityId: string; eventId: string; content: string }) =>
  invoke<KnowledgeEntry>('add_knowledge_entry', args);
/** `add_location`. */
export const addLocation = (args: { projectId: string; name: string }) =>
  invoke<Location>('add_location', args);
/** `add_project_memory`. */
export const addProjectMemory = (args: { projectId: string; category: string; content: string; sourceGroupId?: string | null }) =>
  invoke<ProjectMemory>('add_project_memory', args);
/** `add_reader_note`. */
export const addReaderNote = (args: { projectId: string; sceneId: string; noteType: string; color: string; content: string; anchorText: string; anchorOffset: number; anchorLength: number }) =>
  invoke<ReaderNote>('add_reader_note', args);
/** `add_relationship`. */
export const addRelationship = (args: { projectId: string; characterAId: string; characterBId: string; relType: string; label: string; bidirectional?: boolean | null }) =>
  invoke<Relationship>('add_relationship', args);
/** `add_relationship_phase`. */
export const addRelationshipPhase = (args: { projectId: string; relationshipId: string; relType: string; label: string; startEventId?: string | null; endEventId?: string | null }) =>
  invoke<RelationshipPhase>('add_relationship_phase', args);
/** `add_scene`. */
export const addScene = (args: { projectId: string; chapterId: string }) =>
  invoke<Scene>('add_scene', args);
/** `add_timeline`. */
export const addTimeline = (args: { projectId: string; name: string }) =>
  invoke<Timeline>('add_timeline', args);
/** `add_timeline_entity`. */
export const addTimelineEntity = (args: { projectId: string; timelineId: string; entityType: string; entityId: string }) =>
  invoke<TimelineEntity>('add_timeline_entity', args);
/** `add_world_entry`. */
export const addWorldEntry = (args: { projectId: string; name: string; category: string }) =>
  invoke<WorldEntry>('add_world_entry', args);
/** `apply_outline_preview`. */
export const applyOutlinePreview = (args: { projectId: string; bookId: string; operations: unknown }) =>
  invoke<OutlineApplyResult>('apply_outline_preview', args);
/** `brainstorm_cancel`. */
export const brainstormCancel = () => invoke<null>('brainstorm_cancel');
/** `brainstorm_send_message`. */
export const brainstormSendMessage = (args: { messages: BrainstormMessageInput[]; extractedData: unknown; onEvent: Channel<never> }) =>
  invoke<null>('brainstorm_send_message', args);
/** `cancel_extraction`. */
export const cancelExtraction = () => invoke<null>('cancel_extraction');
/** `chat_cancel_generation`. */
export const chatCancelGeneration = () => invoke<null>('chat_cancel_generation');
/** `chat_send_message`. */
export const chatSendMessage = (args: { projectId: string; groupId: string; message: string; history: MessageInput[]; bookId?: string | null; sceneId?: string | null; mentions?: string[] | null; activePage?: string | null; onEvent: Channel<never> }) =>
  invoke<null>('chat_send_message', args);
/** `check_crash_recovery`. */
export const checkCrashRecovery = () => invoke<RecentProject[]>('check_crash_recovery');
/** `check_provider_status`. */
export const checkProviderStatus = () => invoke<ProviderStatus>('check_provider_status');
/** `check_sync_conflict`. */
export const checkSyncConflict = (args: { projectId: string }) =>
  invoke<boolean>('check_sync_conflict', args);
/** `cleanup_git_repo`. */
export const cleanupGitRepo = (args: { projectId: string }) =>
  invoke<null>('cleanup_git_repo', args);
/** `cleanup_orphan_working_dirs`. */
export const cleanupOrphanWorkingDirs = () => invoke<number>('cleanup_orphan_working_dirs');
/** `clear_preview_content`. */
export const clearPreviewContent = () => invoke<null>('clear_preview_content');
/** `clear_project_file_path`. */
export const clearProjectFilePath = (args: { projectId: string }) =>
  invoke<null>('clear_project_file_path', args);
/** `close_project`. */
export const closeProject = (args: { projectId: string }) =>
  invoke<null>('close_project', args);
/** `commit_all_changes`. */
export const commitAllChanges = (args: { projectId: string; message: string }) =>
  invoke<string>('commit_all_changes', args);
/** `commit_scene`. */
export const commitScene = (args: { projectId: string; scenePath: string; message: string }) =>
  invoke<string>('commit_scene', args);
/** `create_branch`. */
export const createBranch = (args: { projectId: string; fromEventId: string; name: string }) =>
  invoke<Timeline>('create_branch', args);
/** `create_chat_group`. */
export const createChatGroup = (args: { projectId: string; name: string; category: string }) =>
  invoke<ChatGroup>('create_chat_group', args);
/** `create_project`. */
export const createProject = (args: { name: string }) =>
  invoke<ProjectInfo>('create_project', args);
/** `create_project_from_import`. */
export const createProjectFromImport = (args: { name: string; bookTitle: string; chapters: ImportChapter[]; frontMatter?: string | null }) =>
  invoke<ImportProjectResult>('create_project_from_import', args);
/** `create_project_from_json`. */
export const createProjectFromJson = (args: { name: string; templateJson: string }) =>
  invoke<ProjectInfo>('create_project_from_json', args);
/** `create_project_from_template`. */
export const createProjectFromTemplate = (args: { name: string; templateId: string }) =>
  invoke<ProjectInfo>('create_project_from_template', args);
/** `delete_book`. */
export const deleteBook = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_book', args);
/** `delete_book_cover`. */
export const deleteBookCover = (args: { projectId: string; bookId: string }) =>
  invoke<null>('delete_book_cover', args);
/** `delete_book_note`. */
export const deleteBookNote = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_book_note', args);
/** `delete_chapter`. */
export const deleteChapter = (args: { projectId: string; id: string; bookId: string }) =>
  invoke<null>('delete_chapter', args);
/** `delete_character`. */
export const deleteCharacter = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_character', args);
/** `delete_chat_group`. */
export const deleteChatGroup = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_chat_group', args);
/** `delete_entity_image`. */
export const deleteEntityImage = (args: { projectId: string; entityType: string; entityId: string }) =>
  invoke<null>('delete_entity_image', args);
/** `delete_event`. */
export const deleteEvent = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_event', args);
/** `delete_export_override`. */
export const deleteExportOverride = (args: { projectId: string; presetId: string }) =>
  invoke<null>('delete_export_override', args);
/** `delete_item`. */
export const deleteItem = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_item', args);
/** `delete_knowledge_entry`. */
export const deleteKnowledgeEntry = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_knowledge_entry', args);
/** `delete_location`. */
export const deleteLocation = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_location', args);
/** `delete_manuscript`. */
export const deleteManuscript = (args: { projectId: string; manuscriptPath: string }) =>
  invoke<null>('delete_manuscript', args);
/** `delete_messages_from`. */
export const deleteMessagesFrom = (args: { projectId: string; groupId: string; fromMessageId: string }) =>
  invoke<number>('delete_messages_from', args);
/** `delete_project`. */
export const deleteProject = (args: { projectId: string }) =>
  invoke<null>('delete_project', args);
/** `delete_project_memory`. */
export const deleteProjectMemory = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_project_memory', args);
/** `delete_reader_note`. */
export const deleteReaderNote = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_reader_note', args);
/** `delete_relationship`. */
export const deleteRelationship = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_relationship', args);
/** `delete_relationship_phase`. */
export const deleteRelationshipPhase = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_relationship_phase', args);
/** `delete_scene`. */
export const deleteScene = (args: { projectId: string; id: string; chapterId: string }) =>
  invoke<null>('delete_scene', args);
/** `delete_timeline`. */
export const deleteTimeline = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_timeline', args);
/** `delete_world_entry`. */
export const deleteWorldEntry = (args: { projectId: string; id: string }) =>
  invoke<null>('delete_world_entry', args);
/** `dismiss_outline_preview`. */
export const dismissOutlinePreview = () => invoke<null>('dismiss_outline_preview');
/** `duplicate_book`. */
export const duplicateBook = (args: { projectId: string; sourceId: string }) =>
  invoke<BookWithContents>('duplicate_book', args);
/** `duplicate_chapter`. */
export const duplicateChapter = (args: { projectId: string; sourceId: string }) =>
  invoke<ChapterWithScene>('duplicate_chapter', args);
/** `duplicate_scene`. */
export const duplicateScene = (args: { projectId: string; sourceId: string }) =>
  invoke<Scene>('duplicate_scene', args);
/** `execute_batch`, answering free JSON the caller names. */
export const executeBatch = <T = unknown>(args: { projectId: string; proposals: unknown[]; bookId?: string | null; sceneId?: string | null }) =>
  invoke<T>('execute_batch', args);
/** `execute_tool_call`, answering free JSON the caller names. */
export const executeToolCall = <T = unknown>(args: { projectId: string; toolName: string; arguments: unknown; bookId?: string | null; sceneId?: string | null }) =>
  invoke<T>('execute_tool_call', args);
/** `export_backup`. */
export const exportBackup = (args: { projectId: string; outputPath: string }) =>
  invoke<null>('export_backup', args);
/** `export_book_content`. */
export const exportBookContent = (args: { projectId: string; bookId: string }) =>
  invoke<ExportBookContent>('export_book_content', args);
/** `extract_entities`. */
export const extractEntities = (args: { chapters: ChapterText[]; onEvent: Channel<never> }) =>
  invoke<null>('extract_entities', args);
/** `finalise_import`. */
export const finaliseImport = (args: { projectId: string; characters: FinaliseCharacter[]; locations: FinaliseLocation[]; items: FinaliseItem[]; events: FinaliseEvent[]; relationships: FinaliseRelationship[]; chapterEntities?: FinaliseChapterEntities[] | null }) =>
  invoke<FinaliseResult>('finalise_import', args);
/** `generate_ai_summary`. */
export const generateAiSummary = (args: { projectId: string; targetType: string; targetId: string }) =>
  invoke<string>('generate_ai_summary', args);
/** `generate_epub`, answering free JSON the caller names. */
export const generateEpub = <T = unknown>(args: { content: ExportBookContent; settings: ExportSettings; coverImagePath?: string | null }) =>
  invoke<T>('generate_epub', args);
/** `generate_memory_from_chat`. */
export const generateMemoryFromChat = (args: { projectId: string; groupId: string }) =>
  invoke<string>('generate_memory_from_chat', args);
/** `generate_pdf`, answering free JSON the caller names. */
export const generatePdf = <T = unknown>(args: { content: ExportBookContent; settings: ExportSettings }) =>
  invoke<T>('generate_pdf', args);
/** `generate_preview`, answering free JSON the caller names. */
export const generatePreview = <T = unknown>(args: { settings: ExportSettings; requestId: number }) =>
  invoke<T>('generate_preview', args);
/** `get_all_book_notes`. */
export const getAllBookNotes = (args: { projectId: string }) =>
  invoke<BookNote[]>('get_all_book_notes', args);
/** `get_all_characters`. */
export const getAllCharacters = (args: { projectId: string }) =>
  invoke<Character[]>('get_all_characters', args);
/** `get_all_items`. */
export const getAllItems = (args: { projectId: string }) =>
  invoke<Item[]>('get_all_items', args);
/** `get_all_locations`. */
export const getAllLocations = (args: { projectId: string }) =>
  invoke<Location[]>('get_all_locations', args);
/** `get_all_relationship_phases`. */
export const getAllRelationshipPhases = (args: { projectId: string }) =>
  invoke<RelationshipPhase[]>('get_all_relationship_phases', args);
/** `get_all_relationships`. */
export const getAllRelationships = (args: { projectId: string }) =>
  invoke<Relationship[]>('get_all_relationships', args);
/** `get_all_world_entries`. */
export const getAllWorldEntries = (args: { projectId: string }) =>
  invoke<WorldEntry[]>('get_all_world_entries', args);
/** `get_app_state`. */
export const getAppState = () => invoke<AppState>('get_app_state');
/** `get_app_version`. */
export const getAppVersion = () => invoke<string>('get_app_version');
/** `get_book_cover_path`. */
export const getBookCoverPath = (args: { projectId: string; bookId: string }) =>
  invoke<string>('get_book_cover_path', args);
/** `get_chat_messages`. */
export const getChatMessages = (args: { projectId: string; groupId: string }) =>
  invoke<ChatMessage[]>('get_chat_messages', args);
/** `get_export_last_selection`. */
export const getExportLastSelection = (args: { projectId: string }) =>
  invoke<string[]>('get_export_last_selection', args);
/** What `get_export_last_selection` answers while nothing is stored. */
export const GET_EXPORT_LAST_SELECTION_INITIAL: string[] = ['print-book-trade', 'pdf'];
/** `get_export_overrides`, answering free JSON the caller names. */
export const getExportOverrides = <T = unknown>(args: { projectId: string }) =>
  invoke<T>('get_export_overrides', args);
/** `get_export_temp_dir`. */
export const getExportTempDir = () => invoke<string>('get_export_temp_dir');
/** `get_file_at_commit`. */
export const getFileAtCommit = (args: { projectId: string; filePath: string; oid: string }) =>
  invoke<string>('get_file_at_commit', args);
/** `get_git_repo_size`. */
export const getGitRepoSize = (args: { projectId: string }) =>
  invoke<number>('get_git_repo_size', args);
/** `get_group_feedback`. */
export const getGroupFeedback = (args: { projectId: string; groupId: string }) =>
  invoke<MessageFeedback[]>('get_group_feedback', args);
/** `get_index_status`, answering free JSON the caller names. */
export const getIndexStatus = <T = unknown>(args: { projectId: string }) =>
  invoke<T>('get_index_status', args);
/** `get_knowledge_for_entity`. */
export const getKnowledgeForEntity = (args: { projectId: string; entityType: string; entityId: string }) =>
  invoke<KnowledgeEntry[]>('get_knowledge_for_entity', args);
/** `get_knowledge_for_timeline`. */
export const getKnowledgeForTimeline = (args: { projectId: string; timelineId: string }) =>
  invoke<KnowledgeEntry[]>('get_knowledge_for_timeline', args);
/** `get_latest_release`. */
export const getLatestRelease = () => invoke<string | null>('get_latest_release');
/** `get_message_feedback`. */
export const getMessageFeedback = (args: { projectId: string; messageId: string }) =>
  invoke<MessageFeedback | null>('get_message_feedback', args);
/** `get_missing_project_ids`. */
export const getMissingProjectIds = () => invoke<string[]>('get_missing_project_ids');
/** `get_node_positions`. */
export const getNodePositions = (args: { projectId: string }) =>
  invoke<NodePosition[]>('get_node_positions', args);
/** `get_notes_for_book`. */
export const getNotesForBook = (args: { projectId: string; bookId: string }) =>
  invoke<ReaderNote[]>('get_notes_for_book', args);
/** `get_notes_for_scene`. */
export const getNotesForScene = (args: { projectId: string; sceneId: string }) =>
  invoke<ReaderNote[]>('get_notes_for_scene', args);
/** `get_opened_files`. */
export const getOpenedFiles = () => invoke<string[]>('get_opened_files');
/** `get_project_author`. */
export const getProjectAuthor = (args: { projectId: string }) =>
  invoke<string>('get_project_author', args);
/** `get_project_base_dir`. */
export const getProjectBaseDir = (args: { projectId: string }) =>
  invoke<string>('get_project_base_dir', args);
/** `get_recent_projects`. */
export const getRecentProjects = () => invoke<RecentProject[]>('get_recent_projects');
/** `get_relationship_phases`. */
export const getRelationshipPhases = (args: { projectId: string; relationshipId: string }) =>
  invoke<RelationshipPhase[]>('get_relationship_phases', args);
/** `get_relationships_for_character`. */
export const getRelationshipsForCharacter = (args: { projectId: string; characterId: string }) =>
  invoke<Relationship[]>('get_relationships_for_character', args);
/** `get_scene_history`. */
export const getSceneHistory = (args: { projectId: string; scenePath: string; maxCount?: number | null }) =>
  invoke<CommitInfo[]>('get_scene_history', args);
/** `get_settings`. */
export const getSettings = () => invoke<Settings>('get_settings');
/** `get_system_info`. */
export const getSystemInfo = () => invoke<SystemInfo>('get_system_info');
/** `get_timeline_data`. */
export const getTimelineData = (args: { projectId: string }) =>
  invoke<TimelineData>('get_timeline_data', args);
/** `get_timeline_entities`. */
export const getTimelineEntities = (args: { projectId: string; timelineId: string; entityType: string }) =>
  invoke<TimelineEntity[]>('get_timeline_entities', args);
/** `get_workspace_data`. */
export const getWorkspaceData = (args: { projectId: string }) =>
  invoke<WorkspaceData>('get_workspace_data', args);
/** `index_book`, answering free JSON the caller names. */
export const indexBook = <T = unknown>(args: { projectId: string; bookId: string }) =>
  invoke<T>('index_book', args);
/** `index_project`, answering free JSON the caller names. */
export const indexProject = <T = unknown>(args: { projectId: string; force: boolean; onProgress: Channel<never> }) =>
  invoke<T>('index_project', args);
/** `index_scene`, answering free JSON the caller names. */
export const indexScene = <T = unknown>(args: { projectId: string; sceneId: string }) =>
  invoke<T>('index_scene', args);
/** `insert_book_at`. */
export const insertBookAt = (args: { projectId: string; name: string; position: number }) =>
  invoke<BookWithContents>('insert_book_at', args);
/** `insert_chapter_at`. */
export const insertChapterAt = (args: { projectId: string; bookId: string; name: string; position: number }) =>
  invoke<ChapterWithScene>('insert_chapter_at', args);
/** `insert_event_at`. */
export const insertEventAt = (args: { projectId: string; timelineId: string; name: string; position: number }) =>
  invoke<TimelineEvent>('insert_event_at', args);
/** `insert_scene_at`. */
export const insertSceneAt = (args: { projectId: string; chapterId: string; position: number }) =>
  invoke<Scene>('insert_scene_at', args);
/** `install_windows_update`. */
export const installWindowsUpdate = (args: { url: string; signature: string }) =>
  invoke<null>('install_windows_update', args);
/** `link_events`. */
export const linkEvents = (args: { projectId: string; eventIdA: string; eventIdB: string }) =>
  invoke<EventLink>('link_events', args);
/** `list_chat_groups`. */
export const listChatGroups = (args: { projectId: string }) =>
  invoke<ChatGroup[]>('list_chat_groups', args);
/** `list_project_memories`. */
export const listProjectMemories = (args: { projectId: string }) =>
  invoke<ProjectMemory[]>('list_project_memories', args);
/** `list_templates`, answering free JSON the caller names. */
export const listTemplates = <T = unknown>() => invoke<T>('list_templates');
/** `mark_project_open`. */
export const markProjectOpen = (args: { projectId: string }) =>
  invoke<null>('mark_project_open', args);
/** `move_scene`. */
export const moveScene = (args: { projectId: string; sceneId: string; targetChapterId: string; position: number }) =>
  invoke<null>('move_scene', args);
/** `open_path_in_system`. */
export const openPathInSystem = (args: { path: string }) =>
  invoke<null>('open_path_in_system', args);
/** `open_project`. */
export const openProject = (args: { filePath: string }) =>
  invoke<ProjectInfo>('open_project', args);
/** `parse_manuscript`. */
export const parseManuscript = (args: { filePath: string; onEvent?: Channel<never> | null }) =>
  invoke<ParsedManuscript>('parse_manuscript', args);
/** `pull_ollama_model`. */
export const pullOllamaModel = (args: { model: string; baseUrl: string; onEvent: Channel<never> }) =>
  invoke<null>('pull_ollama_model', args);
/** `read_manuscript`. */
export const readManuscript = (args: { projectId: string; manuscriptPath: string }) =>
  invoke<string>('read_manuscript', args);
/** `reconcile_scenes`. */
export const reconcileScenes = (args: { projectId: string; chapterId?: string | null }) =>
  invoke<ReconcileResult>('reconcile_scenes', args);
/** `reload_from_archive`. */
export const reloadFromArchive = (args: { projectId: string }) =>
  invoke<ProjectInfo>('reload_from_archive', args);
/** `remove_recent_project`. */
export const removeRecentProject = (args: { projectId: string }) =>
  invoke<null>('remove_recent_project', args);
/** `remove_timeline_entity`. */
export const removeTimelineEntity = (args: { projectId: string; timelineId: string; entityType: string; entityId: string }) =>
  invoke<null>('remove_timeline_entity', args);
/** `rename_project`. */
export const renameProject = (args: { projectId: string; newName: string }) =>
  invoke<null>('rename_project', args);
/** `reorder_book_notes`. */
export const reorderBookNotes = (args: { projectId: string; noteIds: string[] }) =>
  invoke<null>('reorder_book_notes', args);
/** `reorder_books`. */
export const reorderBooks = (args: { projectId: string; bookIds: string[] }) =>
  invoke<null>('reorder_books', args);
/** `reorder_chapters`. */
export const reorderChapters = (args: { projectId: string; chapterIds: string[] }) =>
  invoke<null>('reorder_chapters', args);
/** `reorder_events`. */
export const reorderEvents = (args: { projectId: string; eventIds: string[] }) =>
  invoke<null>('reorder_events', args);
/** `reorder_relationship_phases`. */
export const reorderRelationshipPhases = (args: { projectId: string; phaseIds: string[] }) =>
  invoke<null>('reorder_relationship_phases', args);
/** `reorder_scenes`. */
export const reorderScenes = (args: { projectId: string; sceneIds: string[] }) =>
  invoke<null>('reorder_scenes', args);
/** `reorder_timeline_entities`. */
export const reorderTimelineEntities = (args: { projectId: string; timelineId: string; entityType: string; entityIds: string[] }) =>
  invoke<null>('reorder_timeline_entities', args);
/** `reorder_timelines`. */
export const reorderTimelines = (args: { projectId: string; timelineIds: string[] }) =>
  invoke<null>('reorder_timelines', args);
/** `restore_file_from_commit`. */
export const restoreFileFromCommit = (args: { projectId: string; filePath: string; oid: string }) =>
  invoke<string>('restore_file_from_commit', args);
/** `retry_unsent_feedback`. */
export const retryUnsentFeedback = (args: { projectId: string }) =>
  invoke<number>('retry_unsent_feedback', args);
/** `save_export_last_selection`. */
export const saveExportLastSelection = (args: { projectId: string; presetId: string; format: string }) =>
  invoke<null>('save_export_last_selection', args);
/** `save_export_override`. */
export const saveExportOverride = (args: { projectId: string; presetId: string; format: string; settings: string }) =>
  invoke<null>('save_export_override', args);
/** `save_node_position`. */
export const saveNodePosition = (args: { projectId: string; characterId: string; x: number; y: number; pinned: boolean }) =>
  invoke<null>('save_node_position', args);
/** `save_node_positions_batch`. */
export const saveNodePositionsBatch = (args: { projectId: string; positions: NodePosition[] }) =>
  invoke<null>('save_node_positions_batch', args);
/** `save_project`. */
export const saveProject = (args: { projectId: string }) =>
  invoke<null>('save_project', args);
/** `save_project_as`. */
export const saveProjectAs = (args: { projectId: string; filePath: string }) =>
  invoke<ProjectInfo>('save_project_as', args);
/** `search_manuscripts`. */
export const searchManuscripts = (args: { projectId: string; query: string }) =>
  invoke<ManuscriptSearchHit[]>('search_manuscripts', args);
/** `send_debug_report`. */
export const sendDebugReport = (args: { payload: unknown }) =>
  invoke<null>('send_debug_report', args);
/** `set_message_feedback`. */
export const setMessageFeedback = (args: { projectId: string; messageId: string; rating: string; category?: string | null; routeType?: string | null; model?: string | null; provider?: string | null; toolsUsed: string[]; hadSelections: boolean; hadMentions: boolean }) =>
  invoke<null>('set_message_feedback', args);
/** `set_preview_content`. */
export const setPreviewContent = (args: { content: ExportBookContent }) =>
  invoke<null>('set_preview_content', args);
/** `set_project_author`. */
export const setProjectAuthor = (args: { projectId: string; authorName: string }) =>
  invoke<null>('set_project_author', args);
/** `set_project_menu_enabled`. */
export const setProjectMenuEnabled = (args: { enabled: boolean }) =>
  invoke<null>('set_project_menu_enabled', args);
/** `set_synopsis_stale`. */
export const setSynopsisStale = (args: { projectId: string; id: string; stale: boolean }) =>
  invoke<null>('set_synopsis_stale', args);
/** `suggest_canon_entities`. */
export const suggestCanonEntities = (args: { projectId: string; query: string }) =>
  invoke<CanonSuggestion[]>('suggest_canon_entities', args);
/** `swap_relationship_direction`. */
export const swapRelationshipDirection = (args: { projectId: string; id: string }) =>
  invoke<null>('swap_relationship_direction', args);
/** `unlink_events`. */
export const unlinkEvents = (args: { projectId: string; eventIdA: string; eventIdB: string }) =>
  invoke<null>('unlink_events', args);
/** `update_book`. */
export const updateBook = (args: { projectId: string; id: string; name: string; status: string; synopsis: string; concept: string; blurb: string }) =>
  invoke<null>('update_book', args);
/** `update_book_note`. */
export const updateBookNote = (args: { projectId: string; id: string; title: string; content: string; tags: string; pinned: boolean }) =>
  invoke<null>('update_book_note', args);
/** `update_chapter`. */
export const updateChapter = (args: { projectId: string; id: string; name: string; summary: string }) =>
  invoke<null>('update_chapter', args);
/** `update_character`. */
export const updateCharacter = (args: { projectId: string; id: string; name: string; aliases: string; role: string; description: string; appearance: string; personality: string; speakingStyle: string; backstory: string; goals: string; strengths: string; weaknesses: string; arcNotes: string }) =>
  invoke<null>('update_character', args);
/** `update_chat_group`. */
export const updateChatGroup = (args: { projectId: string; id: string; name: string }) =>
  invoke<null>('update_chat_group', args);
/** `update_chat_message_content`. */
export const updateChatMessageContent = (args: { projectId: string; messageId: string; content: string }) =>
  invoke<null>('update_chat_message_content', args);
/** `update_event`. */
export const updateEvent = (args: { projectId: string; id: string; name: string; description: string; eventDate?: string | null }) =>
  invoke<null>('update_event', args);
/** `update_item`. */
export const updateItem = (args: { projectId: string; id: string; name: string; itemType: string; createdDate: string; description: string; provenance: string; significance: string; requiresResolution: boolean; introducedInSceneId?: string | null; resolvedInSceneId?: string | null }) =>
  invoke<null>('update_item', args);
/** `update_knowledge_entry`. */
export const updateKnowledgeEntry = (args: { projectId: string; id: string; content: string }) =>
  invoke<null>('update_knowledge_entry', args);
/** `update_location`. */
export const updateLocation = (args: { projectId: string; id: string; name: string; aliases: string; parentId?: string | null; locationType: string; description: string; mood: string; sensory: string; history: string }) =>
  invoke<null>('update_location', args);
/** `update_project_memory`. */
export const updateProjectMemory = (args: { projectId: string; id: string; category: string; content: string }) =>
  invoke<null>('update_project_memory', args);
/** `update_reader_note`. */
export const updateReaderNote = (args: { projectId: string; id: string; content: string; noteType: string; color: string }) =>
  invoke<null>('update_reader_note', args);
/** `update_relationship`. */
export const updateRelationship = (args: { projectId: string; id: string; relType: string; label: string; bidirectional?: boolean | null }) =>
  invoke<null>('update_relationship', args);
/** `update_relationship_phase`. */
export const updateRelationshipPhase = (args: { projectId: string; id: string; relType: string; label: string; startEventId?: string | null; endEventId?: string | null }) =>
  invoke<null>('update_relationship_phase', args);
/** `update_scene`. */
export const updateScene = (args: { projectId: string; id: string; synopsis: string; outlineNotes: string; povCharacterId?: string | null; locationId?: string | null; eventId?: string | null; eventPosition: string; sceneType: string; characterIds: string; itemIds: string; tags: string }) =>
  invoke<null>('update_scene', args);
/** `update_scene_status`. */
export const updateSceneStatus = (args: { projectId: string; id: string; status: string }) =>
  invoke<null>('update_scene_status', args);
/** `update_settings`. */
export const updateSettings = (args: { settings: Settings }) =>
  invoke<Settings>('update_settings', args);
/** `update_timeline`. */
export const updateTimeline = (args: { projectId: string; id: string; name: string }) =>
  invoke<null>('update_timeline', args);
/** `update_world_entry`. */
export const updateWorldEntry = (args: { projectId: string; id: string; name: string; category: string; content: string; featuredImage: string }) =>
  invoke<null>('update_world_entry', args);
/** `upload_book_cover`. */
export const uploadBookCover = (args: { projectId: string; bookId: string; sourcePath: string }) =>
  invoke<string>('upload_book_cover', args);
/** `upload_entity_image`. */
export const uploadEntityImage = (args: { projectId: string; entityType: string; entityId: string; sourcePath: string }) =>
  invoke<string>('upload_entity_image', args);
/** `write_export_file`. */
export const writeExportFile = (args: { path: string; contents: number[] }) =>
  invoke<null>('write_export_file', args);
/** `write_export_text_file`. */
export const writeExportTextFile = (args: { path: string; contents: string }) =>
  invoke<null>('write_export_text_file', args);
/** `write_manuscript`. */
export const writeManuscript = (args: { projectId: string; manuscriptPath: string; content: string; baseStamp?: string | null }) =>
  invoke<null>('write_manuscript', args);
