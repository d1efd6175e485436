// Records of the version history and of the manuscript structure as the commands answer them.

export interface CommitInfo {
  oid: string;
  message: string;
  /** Seconds since the Unix epoch. */
  timestamp: number;
}

export interface Book {
  id: string;
  name: string;
  sort_order: number;
  status: string;
}

export interface Chapter {
  id: string;
  book_id: string;
  name: string;
  sort_order: number;
}

export interface Scene {
  id: string;
  chapter_id: string;
  sort_order: number;
  manuscript_path: string;
}

export interface WorkspaceData {
  books: Book[];
  chapters: Chapter[];
  scenes: Scene[];
}
