# shellcheck shell=bash
# Every install rewrites the build folder's install_manifest.txt; the install checks keep the user's
# own as it was.

manifest_save() {  # BUILD_DIR WORK_DIR
    KOVRA_MANIFEST=$1/install_manifest.txt
    KOVRA_MANIFEST_SAVED=$2/manifest.saved
    if [[ -f $KOVRA_MANIFEST ]]; then cp -p "$KOVRA_MANIFEST" "$KOVRA_MANIFEST_SAVED"; fi
}

manifest_restore() {
    if [[ -f $KOVRA_MANIFEST_SAVED ]]; then
        cp -p "$KOVRA_MANIFEST_SAVED" "$KOVRA_MANIFEST"
    else
        rm -f "$KOVRA_MANIFEST"
    fi
}
