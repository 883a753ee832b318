// To be written by this file's owner.
