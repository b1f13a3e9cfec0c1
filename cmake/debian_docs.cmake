# Run by CPack on the files staged for the package: the manual pages and the
# package's change log as Debian keeps them, compressed with gzip -9n (no
# name or time stamp inside, so the package is reproducible), and the
# licence as the package's copyright file.

function(gzip_file path)
    execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip of ${path} failed")
    endif()
endfunction()

file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
    gzip_file("${page}")
endforeach()

# One entry for the version packaged; SOURCE_DATE_EPOCH, when set, fixes its date.
file(GLOB_RECURSE readme "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/folva/README.md")
if(NOT readme)
    message(FATAL_ERROR "no README staged in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
get_filename_component(doc_dir "${readme}" DIRECTORY)
if(NOT EXISTS "${doc_dir}/LICENSE")
    message(FATAL_ERROR "no LICENSE staged in ${doc_dir}")
endif()
file(RENAME "${doc_dir}/LICENSE" "${doc_dir}/copyright")
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(WRITE "${doc_dir}/changelog.Debian"
     "folva (${version}) unstable; urgency=medium\n\n"
     "  * folva ${CPACK_PACKAGE_VERSION}, packaged from its release build.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
gzip_file("${doc_dir}/changelog.Debian")
