// The examples the page offers: the repository's example programs and a
// source that shows the checker's warnings.
import demo from '../../examples/demo.hasm';
import loop from '../../examples/loop.hasm';
import forward from '../../examples/forward.hasm';
import families from '../../examples/families.hasm';
import mistakes from '../examples/mistakes.hasm';

export const EXAMPLES = [
  ['demo', demo],
  ['loop', loop],
  ['forward references', forward],
  ['every family', families],
  ['mistakes the checker finds', mistakes],
];
