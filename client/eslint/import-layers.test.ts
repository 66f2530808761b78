import { RuleTester } from 'eslint';
import { afterAll, describe, it } from 'vitest';
import tseslint from 'typescript-eslint';
import { importLayers } from './import-layers.js';

RuleTester.afterAll = afterAll;
RuleTester.describe = describe;
RuleTester.it = it;
RuleTester.itOnly = it.only;

const root = '/repo/client';
// The TypeScript parser, as in the real configuration: type-only imports must be checked too.
const tester = new RuleTester({ languageOptions: { parser: tseslint.parser, ecmaVersion: 2022, sourceType: 'module' } });
const at = (file: string, code: string) => ({ filename: `${root}/${file}`, code, options: [{ root }] });
const bad = (file: string, code: string) => ({ ...at(file, code), errors: [{ messageId: 'layer' as const }] });

tester.run('import-layers', importLayers as never, {
  valid: [
    at('core/a.ts', "import { b } from './b';"),
    at('core/a.ts', "import { h } from 'preact';"),
    at('softphone/ua.ts', "import { api } from '../core/api';"),
    at('modules/chat/view.tsx', "import { x } from '../../softphone/calls';"),
    at('modules/chat/view.tsx', "import { y } from './parts/list';"),
    at('modules/chat/parts/list.tsx', "import { z } from '../store';"),
    at('modules/chat/view.tsx', "import { c } from '../contacts';"),
    at('modules/chat/view.tsx', "export { c } from '../contacts/index';"),
    at('app/App.tsx', "import { v } from '../modules/chat';"),
    at('main.tsx', "import { boot } from './app/boot';"),
    at('modules/chat/ChatView.test.tsx', "import { fakeContacts } from '../contacts/testing/fake-contacts';"),
    at('modules/chat/testing/fake-chat.ts', "import { fakeContacts } from '../../contacts/testing/fake-contacts';"),
  ],
  invalid: [
    bad('core/a.ts', "import { ua } from '../softphone/ua';"),
    bad('core/a.ts', "const m = import('../modules/chat');"),
    bad('core/a.ts', "import { boot } from '../app/boot';"),
    bad('softphone/ua.ts', "import { c } from '../modules/contacts';"),
    bad('modules/chat/view.tsx', "import { s } from '../contacts/store';"),
    bad('modules/chat/view.tsx', "export * from '../contacts/parts/list';"),
    bad('modules/chat/view.tsx', "import { boot } from '/app/boot';"),
    // Another module's internals, however they are reached.
    bad('modules/chat/view.tsx', "import { contactsApi } from '../contacts/api';"),
    bad('modules/chat/view.tsx', "import type { Store } from '../contacts/contacts-store';"),
    bad('modules/chat/view.tsx', "import { fakeContacts } from '../contacts/testing/fake-contacts';"),
    // The core knows no module, not even its types or its public index.
    bad('core/frame/a.ts', "import type { ContactRecord } from '../../modules/contacts';"),
    bad('core/api/index.ts', "export { contactsApi } from '../../modules/contacts/api';"),
  ],
});
