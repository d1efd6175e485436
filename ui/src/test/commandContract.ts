// The page's command calls held against the back end's description of its command rows: each called name is a
// row, each key given is one of the row's keys, each required key is given, and each required field the page
// declares for a record answer is one the back end writes.
import ts from 'typescript';

export interface CommandRow {
  name: string;
  /** [key, type] in the row's order; a type ending in "?" is optional. */
  keys: [string, string][];
  answer: string;
  fields: string[];
}

export interface CallSite {
  where: string;
  command: string;
  /** The keys given; null when they cannot be read from the call (a variable). */
  keys: string[] | null;
  /** The keys are spread in from elsewhere as well. */
  open: boolean;
  /** The answer's declared type: an interface's name, when it is one (or a list or nullable of one). */
  answerType: string | null;
}

export function parseRows(text: string): Map<string, CommandRow> {
  const rows = new Map<string, CommandRow>();
  for (const line of text.split('\n')) {
    if (!line.trim()) continue;
    const row = JSON.parse(line) as CommandRow;
    rows.set(row.name, row);
  }
  return rows;
}

function propertyName(name: ts.PropertyName): string | null {
  return ts.isIdentifier(name) || ts.isStringLiteral(name) ? name.text : null;
}

function answerTypeName(node: ts.TypeNode | undefined): string | null {
  if (!node) return null;
  if (ts.isTypeReferenceNode(node) && ts.isIdentifier(node.typeName) && !node.typeArguments) return node.typeName.text;
  if (ts.isArrayTypeNode(node)) return answerTypeName(node.elementType);
  if (ts.isUnionTypeNode(node)) {
    const named = node.types.filter((member) => !(ts.isLiteralTypeNode(member) && member.literal.kind === ts.SyntaxKind.NullKeyword));
    return named.length === 1 ? answerTypeName(named[0]) : null;
  }
  return null;
}

function parse(file: string, text: string): ts.SourceFile {
  return ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, file.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
}

/** Every `invoke('name', {...})` of a source file whose command is written as a literal. */
export function callSites(file: string, text: string): CallSite[] {
  const source = parse(file, text);
  const sites: CallSite[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isCallExpression(node) && ts.isIdentifier(node.expression) && node.expression.text === 'invoke') {
      const [name, args] = node.arguments;
      if (name && (ts.isStringLiteral(name) || ts.isNoSubstitutionTemplateLiteral(name))) {
        let keys: string[] | null = [];
        let open = false;
        if (args && ts.isObjectLiteralExpression(args)) {
          for (const property of args.properties) {
            if (ts.isSpreadAssignment(property)) open = true;
            else if (ts.isShorthandPropertyAssignment(property)) keys.push(property.name.text);
            else if (property.name) {
              const key = propertyName(property.name);
              if (key) keys.push(key);
              else open = true;
            }
          }
        } else if (args) {
          keys = null;
        }
        const line = source.getLineAndCharacterOfPosition(node.getStart()).line + 1;
        sites.push({ where: `${file}:${line}`, command: name.text, keys, open, answerType: answerTypeName(node.typeArguments?.[0]) });
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return sites;
}

/** The required properties of each interface a source file declares, by name. */
export function interfaceFields(file: string, text: string): Map<string, string[]> {
  const fields = new Map<string, string[]>();
  for (const statement of parse(file, text).statements) {
    if (!ts.isInterfaceDeclaration(statement) || statement.heritageClauses) continue;
    // Optional properties may be the page's own (a reply it shows before the back end has stored it).
    const names = statement.members.flatMap((member) =>
      ts.isPropertySignature(member) && member.name && !member.questionToken ? [propertyName(member.name)] : [],
    );
    fields.set(statement.name.text, names.filter((name): name is string => name !== null));
  }
  return fields;
}

export function contractProblems(sites: CallSite[], rows: Map<string, CommandRow>, interfaces: Map<string, string[]> = new Map()): string[] {
  const problems: string[] = [];
  for (const site of sites) {
    const row = rows.get(site.command);
    if (!row) {
      problems.push(`${site.where}: '${site.command}' is no command of the back end`);
      continue;
    }
    if (site.keys) {
      const known = new Set(row.keys.map(([key]) => key));
      for (const key of site.keys) if (!known.has(key)) problems.push(`${site.where}: ${site.command} has no key '${key}'`);
      if (!site.open) {
        for (const [key, type] of row.keys) {
          if (!type.endsWith('?') && !site.keys.includes(key)) problems.push(`${site.where}: ${site.command} needs the key '${key}'`);
        }
      }
    }
    const declared = site.answerType ? interfaces.get(site.answerType) : undefined;
    if (declared && row.fields.length > 0) {
      const written = new Set(row.fields);
      for (const field of declared) {
        if (!written.has(field)) problems.push(`${site.where}: ${site.command} answers no field '${field}' of ${site.answerType}`);
      }
    }
  }
  return problems;
}
