"""Creates the notification rules database with its empty TrapNot table."""
import sqlite3
import sys

con = sqlite3.connect(sys.argv[1])
con.execute("CREATE TABLE TrapNot (IPstring TEXT(50), name TEXT(50), OID Text(50), "
            "fromMail TEXT(50), toMail TEXT(50), mailServer TEXT(50), PRIMARY KEY (IPstring, name) )")
con.commit()
con.close()
