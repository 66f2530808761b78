import { cleanup } from '@testing-library/preact';
import { afterEach } from 'vitest';
import { replaceStore } from './core/storage';

afterEach(() => {
  cleanup();
  replaceStore(undefined);
  try {
    localStorage.clear();
  } catch {
    /* a test replaced the store */
  }
});
