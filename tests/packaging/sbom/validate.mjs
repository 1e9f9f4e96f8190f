// node validate.mjs FILE.cdx.json...
//
// Validates each bill of materials against the CycloneDX 1.6 JSON schema, in
// its strict form (no property the schema does not name), with the schemas
// that @cyclonedx/cyclonedx-library ships: nothing is fetched. Prints the
// schema's complaints about each file that fails, and exits non-zero if any
// does. tests/packaging/validate_sbom.sh installs this folder's packages
// under build/ and runs it from there.
import { readFile } from 'node:fs/promises'
import { Validation } from '@cyclonedx/cyclonedx-library'

const files = process.argv.slice(2)
if (files.length === 0) {
  console.error('usage: node validate.mjs FILE.cdx.json...')
  process.exit(2)
}

// '1.6' is the library's Version.v1dot6.
const validator = new Validation.JsonStrictValidator('1.6')
let failed = 0
for (const file of files) {
  let errors
  try {
    errors = await validator.validate(await readFile(file, 'utf8'))
  } catch (error) {
    // Unreadable, or no JSON at all.
    errors = String(error)
  }
  if (errors) {
    failed += 1
    console.error(`${file}: not a valid CycloneDX 1.6 JSON document:`)
    console.error(typeof errors === 'string' ? errors : JSON.stringify(errors, null, 2))
  }
}
process.exit(failed === 0 ? 0 : 1)
