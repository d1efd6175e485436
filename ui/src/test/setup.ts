// Every test file: waits for a state last long enough for a loaded two-core machine.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 10_000 });
