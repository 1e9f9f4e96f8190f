# CPack runs this between staging the files and packing them. Every staged
# file gets the commit's time (SOURCE_DATE_EPOCH), whatever time the checkout
# or the build gave it: rpmbuild only clamps times later than that one, so a
# licence checked out before the commit, say, would keep its own.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
  execute_process(
    COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
    COMMAND_ERROR_IS_FATAL ANY)
endif()
